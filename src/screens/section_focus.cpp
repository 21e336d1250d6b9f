#include "screens/section_focus.h"

namespace vindrel::screens {

using T = SectionFocus;

bool sectionTargetShown(const SectionFocusFacts& f, SectionFocus::Target target) {
    switch (target) {
    case T::SearchField:
    case T::StartSearchEditing:
        // The retry panel alone hides the search field.
        return f.insideCategory && f.itemBody != u"retry";
    case T::HomeArrow:
        return f.insideCategory;
    case T::ItemGrid:
        return f.insideCategory && f.itemBody == u"grid";
    case T::Retry:
        return f.insideCategory && f.itemBody == u"retry";
    case T::Chip:
        return !f.insideCategory;
    case T::AllItems:
    case T::CategoryGrid:
        return !f.insideCategory && f.categoryBody == u"grid";
    case T::None:
    case T::Stay:
    case T::BackArrow:
    case T::ParkedBackArrow:
        return true;
    }
    return false;
}

SectionFocus::Target sectionFocusTarget(const SectionFocusFacts& f, SectionFocus::Change change,
                                        SectionFocus::Holder holder, bool chipFocused) {
    if (change == T::TypeChanged)
        return T::Chip;
    const bool categoriesShown = f.categoryBody == u"grid" && f.categoryCount > 0;
    // Back at the category level, the entry last entered takes the focus from
    // wherever it was inside the category, unless the user is on the chips.
    if (change == T::LevelChanged && !f.insideCategory)
        return categoriesShown && !chipFocused ? T::CategoryGrid : T::None;
    // Otherwise only a focus that is lost or parked moves: rows arriving never
    // pull it from a control the user moved to meanwhile.
    if (holder == T::Elsewhere || holder == T::OnShownControl)
        return T::None;
    if (f.insideCategory) {
        if (f.itemBody == u"grid" && f.itemCount > 0)
            return T::ItemGrid;
        if (f.itemBody == u"retry")
            return T::Retry;
        // The back arrow holds the focus while the first page loads; the
        // first tile takes it from there.
        return f.itemBody == u"spinner" || f.itemBody == u"grid" ? T::ParkedBackArrow
                                                                 : T::BackArrow;
    }
    return categoriesShown && !chipFocused ? T::CategoryGrid : T::Chip;
}

namespace {

SectionFocus::Target searchFieldKey(const SectionFocusFacts& f, const SectionKeyPress& p) {
    switch (p.key) {
    case T::Select:
        return !f.searchEditing && !p.autoRepeat ? T::StartSearchEditing : T::None;
    case T::Down:
        return p.onScreen ? T::ItemGrid : T::None;
    case T::Up:
        return T::BackArrow;
    // While editing, left and right move the text cursor; at its ends they stop there.
    case T::Right:
        if (f.searchEditing)
            return p.cursorAtEnd ? T::Stay : T::None;
        return T::HomeArrow;
    case T::Left:
        return f.searchEditing && p.cursorAtStart ? T::Stay : T::None;
    }
    return T::None;
}

SectionFocus::Target routeKey(const SectionFocusFacts& f, const SectionKeyPress& p) {
    switch (p.on) {
    case T::SearchField:
        return searchFieldKey(f, p);
    case T::BackArrow:
    case T::HomeArrow:
        // "Volver" leads down to the search field only inside a category.
        return p.key == T::Down && (p.on == T::HomeArrow || f.insideCategory) ? T::SearchField
                                                                              : T::None;
    case T::Chip:
        return p.key == T::Down && p.shownType && !f.loadingCategories && p.onScreen ? T::AllItems
                                                                                     : T::None;
    case T::CategoryGrid:
        return p.key == T::Up && p.index == 0 ? T::Chip : T::None;
    case T::ItemGrid:
        return p.key == T::Up && p.index == 0 ? T::SearchField : T::None;
    default:
        return T::None;
    }
}

} // namespace

SectionFocus::Target sectionKeyTarget(const SectionFocusFacts& facts,
                                      const SectionKeyPress& press) {
    const SectionFocus::Target target = routeKey(facts, press);
    return sectionTargetShown(facts, target) ? target : T::None;
}

} // namespace vindrel::screens
