#pragma once
// Where the focus goes on the section screen, decided from the facts alone:
// which control takes it when the screen has changed (rows arrived, a
// control was hidden, the level or the type changed) and where a key
// pressed on a control leads. The page gathers the facts and applies the
// answer; a target that is not shown is never answered.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vindrel::screens {

class SectionFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("names the section screen's focus targets")
  public:
    // The section screen's controls, as focus targets and as the control a key was pressed on.
    enum Target {
        None,            // nothing to do: the key goes on by direction
        Stay,            // the key is handled where it is
        BackArrow,       // "Volver"
        ParkedBackArrow, // "Volver", holding the focus until the first rows come
        HomeArrow,       // "Inicio"
        Chip,            // the chip of the shown type
        AllItems,        // the all-items entry
        CategoryGrid,    // the entry last entered
        SearchField,
        StartSearchEditing, // the search field, which starts taking text
        ItemGrid,           // the first tile
        Retry,              // "Reintentar"
    };
    Q_ENUM(Target)
    // Where the focus is when the screen has changed.
    enum Holder {
        Elsewhere, // outside the page (a dialog, another page)
        Lost,      // on the page itself or on a control hidden since
        Parked,    // on the back arrow while the first rows load
        OnShownControl,
    };
    Q_ENUM(Holder)
    enum Change { Settle, LevelChanged, TypeChanged };
    Q_ENUM(Change)
    enum Key { Select, Up, Down, Left, Right };
    Q_ENUM(Key)

    explicit SectionFocus(QObject* parent = nullptr) : QObject(parent) {}
};

// The screen's state as the focus rules read it.
struct SectionFocusFacts {
    bool insideCategory = false;
    bool loadingCategories = true;
    bool searchEditing = false;
    QString itemBody;     // "retry", "spinner", "empty" or "grid"
    QString categoryBody; // "spinner", "error" or "grid"
    int itemCount = 0;
    int categoryCount = 0; // entries, the all-items one included
};

// The control that takes the focus after a change, or None to leave it.
SectionFocus::Target sectionFocusTarget(const SectionFocusFacts& facts, SectionFocus::Change change,
                                        SectionFocus::Holder holder, bool chipFocused);

struct SectionKeyPress {
    SectionFocus::Target on =
        SectionFocus::None; // BackArrow, HomeArrow, Chip, CategoryGrid, SearchField or ItemGrid
    SectionFocus::Key key = SectionFocus::Select;
    bool autoRepeat = false;
    int index = 0;         // the category entry or the tile
    bool shownType = true; // a chip: it is the shown type's
    bool onScreen = false; // the target below is on screen: the first tile, the all-items entry
    bool cursorAtStart = false;
    bool cursorAtEnd = false;
};

// Where a key pressed on a control leads.
SectionFocus::Target sectionKeyTarget(const SectionFocusFacts& facts, const SectionKeyPress& press);

// Whether the control is shown in this state.
bool sectionTargetShown(const SectionFocusFacts& facts, SectionFocus::Target target);

} // namespace vindrel::screens
