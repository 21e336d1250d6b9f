// The body of a page as one ordinary focus holder: it can take the focus and
// is in traversal, without taking it by itself.
import QtQuick

FocusScope {
    activeFocusOnTab: true
    focus: false
}
