// The lenient JSON reader: every coercion rule over whatever a provider sends.
#include "catalog/json/lenient_json.h"
#include "common/errors.h"

#include <cstddef>
#include <cstdint>

using namespace vindrel::catalog;

namespace {

// Holds how many fields gave a value. Nothing compares the count, so this target finds crashes and
// uncaught exceptions, not wrongly read values.
struct Record {
    qsizetype fields = 0;
};

Record readAll(const JsonValue& o, ParseContext& c, const JsonPath& path) {
    Record r;
    r.fields += readText(o, "name", c, path).has_value();
    r.fields += readInteger(o, "stream_id", c, path).has_value();
    r.fields += readFloating(o, "rating", c, path).has_value();
    r.fields += readBoolean(o, "auth", c, path).has_value();
    r.fields += readDateTime(o, "added", c, path).has_value();
    r.fields += readTextList(o, "backdrop_path", c, path).has_value();
    r.fields += readIntegerList(o, "category_ids", c, path).has_value();
    // A null pointer means "info" gave no object, and the plot is then not read. The extended path
    // places the plot under "info".
    if (const JsonValue* info = asObject(o, "info", c, path)) {
        const JsonPath at = path.key("info");
        r.fields += readText(*info, "plot", c, at).has_value();
    }
    const JsonPath list = path.key("episodes");
    for (const JsonValue* e : readObjectList(o, "episodes", c, path))
        r.fields += readText(*e, "title", c, list).has_value();
    // The three spellings add at most one to the count, since a single resolved value is tested
    // against null.
    r.fields +=
        resolveAliases(o, {"release_date", "releaseDate", "releasedate"}, c, path).value != nullptr;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ParseResult<QList<Record>> list = decodeObjectList<Record>(body, readAll);
        for (const ParseWarning& w : list.warnings)
            (void)w.toString();
        ParseContext context;
        // Parses the same bytes again with a fresh context, to reach the root value directly. Both
        // decodes share one try, so a FormatError from the list decode skips this one.
        const JsonDocument doc = JsonDocument::parse(body, context);
        if (const JsonValue* root = doc.root()) {
            (void)jsonValueText(*root);
            (void)readObjectField(root, "user_info", context);
        }
    } catch (const vindrel::FormatError&) {
        // Nesting beyond the bound: the one failure a decode may end with.
    }
    return 0;
}
