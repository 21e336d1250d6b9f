/*
 * Turns provider configurations into JSON and back, and keeps each profile's list of them under
 * one key of the secure store, with the active provider's id under a second key. A change loads
 * the whole list, edits that copy and writes it back, so two overlapping changes would lose one of
 * them. Loading also moves a value found under the legacy single-provider key into a one-element
 * list, so the other operations that load start from migrated data. A damaged list element is
 * logged and skipped, while a failure of the store reaches the caller.
 */
#include "catalog/service/saved_provider_store.h"

#include "catalog/core/catalog_logging.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"

#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vindrel::catalog {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The byte length goes along with the pointer, so a NUL inside the value is written as an escape
// instead of ending the text early.
void writeText(Writer& w, const char* key, const QString& value) {
    w.Key(key);
    const QByteArray utf8 = value.toUtf8();
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

// The "type" text is what configFromValue chooses the alternative by, so the two must change
// together. An unset epgUrl gets no member at all, which the reader turns back into none; an empty
// but set one stays an empty text.
void writeConfig(Writer& w, const ProviderConfig& config) {
    w.StartObject();
    if (auto* x = std::get_if<XtreamConfig>(&config)) {
        writeText(w, "type", QStringLiteral("xtream"));
        writeText(w, "serverUrl", x->serverUrl);
        writeText(w, "username", x->username);
        writeText(w, "password", x->password);
    } else {
        // Anything but an M3uConfig makes std::get throw here rather than be written as a
        // playlist.
        const auto& m = std::get<M3uConfig>(config);
        writeText(w, "type", QStringLiteral("m3u"));
        writeText(w, "name", m.name);
        writeText(w, "playlistUrl", m.playlistUrl);
        if (m.epgUrl)
            writeText(w, "epgUrl", *m.epgUrl);
    }
    w.EndObject();
}

void writeProvider(Writer& w, const SavedProvider& p) {
    w.StartObject();
    writeText(w, "id", p.id);
    writeText(w, "name", p.name);
    w.Key("source");
    writeConfig(w, p.source);
    w.EndObject();
}

// The bytes are copied, because the buffer lives only in the caller's frame.
QByteArray finish(const rapidjson::StringBuffer& buffer) {
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// The value must already be known to be a string, since GetString asserts on other types. The
// explicit length keeps a NUL within the text.
QString textValue(const rapidjson::Value& v) {
    return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
}

// A member that is missing or null reads as none; any other non-text is a type failure.
std::optional<QString> optionalText(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull())
        return std::nullopt;
    if (!it->value.IsString())
        throw DataTypeError(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return textValue(it->value);
}

ProviderConfig configFromValue(const rapidjson::Value& source) {
    if (!source.IsObject())
        throw DataTypeError(QStringLiteral("source is not an object"));
    // A missing type equals neither text below and so ends at the final throw, like an unknown
    // one. Other missing members are not refused: they become empty texts, or none for epgUrl.
    const auto type = optionalText(source, "type");
    if (type == u"xtream") {
        return XtreamConfig{optionalText(source, "serverUrl").value_or(QString()),
                            optionalText(source, "username").value_or(QString()),
                            optionalText(source, "password").value_or(QString())};
    }
    if (type == u"m3u") {
        // The default name stands in only for a missing or null member; a stored empty name stays
        // empty.
        return M3uConfig{optionalText(source, "name").value_or(QStringLiteral("Playlist M3U")),
                         optionalText(source, "playlistUrl").value_or(QString()),
                         optionalText(source, "epgUrl")};
    }
    throw UserFacingError(translate(QStringLiteral("El proveedor guardado no es válido.")));
}

// Exceptions end here as a log line and none, so in loadAll one damaged element costs only itself
// and the rest are still listed.
std::optional<SavedProvider> providerFromValue(const rapidjson::Value& value) {
    try {
        if (!value.IsObject())
            throw DataTypeError(QStringLiteral("a saved provider is not an object"));
        auto id = value.FindMember("id");
        auto name = value.FindMember("name");
        auto source = value.FindMember("source");
        // Each iterator is compared with MemberEnd before it is dereferenced, so the order within
        // every pair of conditions matters.
        if (id == value.MemberEnd() || !id->value.IsString() || name == value.MemberEnd() ||
            !name->value.IsString() || source == value.MemberEnd() || !source->value.IsObject())
            throw DataTypeError(QStringLiteral("a saved provider lacks its id, name or source"));
        return SavedProvider{textValue(id->value), textValue(name->value),
                             configFromValue(source->value)};
    } catch (const std::exception&) {
        logDroppedFailure(lcCatalog(), "reading a saved provider");
        return std::nullopt;
    }
}

// The legacy value is a bare configuration without id or provider name, so migration takes the
// playlist's own name, or a fixed one for Xtream.
QString legacyProviderName(const ProviderConfig& config) {
    if (std::holds_alternative<XtreamConfig>(config))
        return QStringLiteral("Mi proveedor Xtream");
    return std::get<M3uConfig>(config).name;
}

// GCC 12 cannot compile QStringLiteral inside coroutine bodies; texts used there come from here.
QString duplicateProviderText() {
    return translate(QStringLiteral("Este proveedor ya está guardado."));
}
QString duplicateIdText() {
    return translate(QStringLiteral("El identificador del proveedor ya existe."));
}

} // namespace

QByteArray providerConfigToJson(const ProviderConfig& config) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writeConfig(w, config);
    return finish(buffer);
}

QByteArray savedProviderToJson(const SavedProvider& provider) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writeProvider(w, provider);
    return finish(buffer);
}

QByteArray savedProvidersToJson(const QList<SavedProvider>& providers) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const auto& p : providers)
        writeProvider(w, p);
    w.EndArray();
    return finish(buffer);
}

ProviderConfig providerConfigFromJson(const QByteArray& objectJson) {
    rapidjson::Document doc;
    // The iterative parser keeps its state on the heap instead of recursing, so deeply nested
    // input cannot exhaust the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(objectJson.constData(), size_t(objectJson.size()));
    if (doc.HasParseError())
        throw FormatError(QStringLiteral("invalid JSON"));
    return configFromValue(doc);
}

std::optional<SavedProvider> decodeSavedProvider(const QByteArray& json) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.constData(), size_t(json.size()));
    if (doc.HasParseError())
        return std::nullopt;
    return providerFromValue(doc);
}

QString randomUrlSafeToken() {
    unsigned char bytes[18];
    // Any result but 1 means the buffer holds no usable random bytes, so no token is made from it.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("secure random source unavailable");
    // 18 bytes are 144 bits, which 6-bit characters divide evenly into 24, so there is no padding
    // to lose. The URL alphabet uses "-" and "_" in place of "+" and "/".
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The three prefixes locate data that is already stored: after changing one, existing values would
// no longer be found.
QString savedProvidersKey(const QString& profileId) {
    return QStringLiteral("saved_content_sources_v1.") + profileId;
}
QString activeProviderKey(const QString& profileId) {
    return QStringLiteral("active_content_source_id.") + profileId;
}
QString legacySingleProviderKey(const QString& profileId) {
    return QStringLiteral("active_content_source.") + profileId;
}

QCoro::Task<QList<SavedProvider>> SavedProviderStore::loadAll(QString profileId) {
    const auto listText = co_await store_.read(savedProvidersKey(profileId));
    // Any non-empty list text wins over the legacy key, even one that cannot be parsed. Only a
    // missing or empty text leads on to the legacy value.
    if (listText && !listText->isEmpty()) {
        const QByteArray utf8 = listText->toUtf8();
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseIterativeFlag>(utf8.constData(), size_t(utf8.size()));
        QList<SavedProvider> result;
        if (doc.HasParseError() || !doc.IsArray()) {
            qCWarning(lcCatalog) << "the saved providers cannot be read; none are listed";
            co_return result;
        }
        // Stored order is kept, and it matters: loadActive falls back to the first provider.
        for (const auto& element : doc.GetArray())
            if (auto provider = providerFromValue(element))
                result.append(*provider);
        co_return result;
    }
    const auto legacy = co_await store_.read(legacySingleProviderKey(profileId));
    if (!legacy || legacy->isEmpty())
        co_return QList<SavedProvider>{};
    co_return co_await migrateLegacy(profileId, *legacy);
}

QCoro::Task<QList<SavedProvider>> SavedProviderStore::migrateLegacy(QString profileId,
                                                                    QString legacyText) {
    // C++ allows no co_await inside a catch handler, so the handler only logs and the empty
    // optional carries the failure to the removal below.
    std::optional<ProviderConfig> config;
    try {
        config = providerConfigFromJson(legacyText.toUtf8());
    } catch (...) {
        logDroppedFailure(lcCatalog(), "reading the legacy saved provider");
    }
    if (!config) {
        // A legacy value that cannot be read is dropped so it is not retried forever.
        co_await store_.remove(legacySingleProviderKey(profileId));
        co_return QList<SavedProvider>{};
    }
    const QString name = legacyProviderName(*config);
    const SavedProvider provider{randomUrlSafeToken(), name, *config};
    // Store failures propagate and keep the legacy value, so the provider is not lost.
    QList<SavedProvider> list;
    list.append(provider);
    // The legacy key goes last. If the active id cannot be written after the list was, the next
    // loadAll finds the list and does not migrate again, so no second entry with another id
    // appears.
    co_await writeAll(profileId, list);
    co_await writeActiveId(profileId, provider.id);
    co_await store_.remove(legacySingleProviderKey(profileId));
    co_return list;
}

// An empty list is stored as a missing key, not as "[]".
QCoro::Task<void> SavedProviderStore::writeAll(QString profileId, QList<SavedProvider> providers) {
    if (providers.isEmpty())
        co_await store_.remove(savedProvidersKey(profileId));
    else
        co_await store_.write(savedProvidersKey(profileId),
                              QString::fromUtf8(savedProvidersToJson(providers)));
}

// The id is not compared with the list here; loadActive corrects one that matches no provider.
QCoro::Task<void> SavedProviderStore::writeActiveId(QString profileId, std::optional<QString> id) {
    if (id)
        co_await store_.write(activeProviderKey(profileId), *id);
    else
        co_await store_.remove(activeProviderKey(profileId));
}

QCoro::Task<std::optional<SavedProvider>> SavedProviderStore::loadActive(QString profileId) {
    const auto all = co_await loadAll(profileId);
    // With no providers this returns before the active id is read or changed.
    if (all.isEmpty())
        co_return std::nullopt;
    const auto activeId = co_await store_.read(activeProviderKey(profileId));
    for (const auto& p : all)
        if (activeId && p.id == *activeId)
            co_return p;
    // Reached when no id is stored or it names no listed provider. The fallback is written too, so
    // later loads agree: with providers a and b and a stored id c, a is returned and stored.
    co_await writeActiveId(profileId, all.first().id);
    co_return all.first();
}

// Both duplicate checks come before writeAll, so a refused provider leaves the list as it was. The
// active id is not touched, even for the first provider; loadActive settles that later.
QCoro::Task<SavedProvider> SavedProviderStore::add(QString profileId, QString name,
                                                   ProviderConfig config,
                                                   std::optional<QString> id) {
    auto all = co_await loadAll(profileId);
    for (const auto& p : all)
        if (hasSameProviderKey(p.source, config))
            throw UserFacingError(duplicateProviderText());
    // Only an id handed in is compared with the list; a generated one relies on its 144 random
    // bits.
    if (id) {
        for (const auto& p : all)
            if (p.id == *id)
                throw UserFacingError(duplicateIdText());
    }
    // The configuration is moved only now, after the last comparison that reads it.
    SavedProvider provider{id ? *id : randomUrlSafeToken(), trimText(name), std::move(config)};
    all.append(provider);
    co_await writeAll(profileId, all);
    co_return provider;
}

// The provider keeps its place in the list. An id that matches nothing is no error: the loaded
// list is written back unchanged. Unlike add, this neither trims the name nor looks for
// duplicates.
QCoro::Task<void> SavedProviderStore::replace(QString profileId, SavedProvider provider) {
    auto all = co_await loadAll(profileId);
    for (auto& p : all)
        if (p.id == provider.id)
            p = provider;
    co_await writeAll(profileId, all);
}

QCoro::Task<void> SavedProviderStore::remove(QString profileId, QString id) {
    const auto all = co_await loadAll(profileId);
    QList<SavedProvider> remaining;
    for (const auto& p : all)
        if (p.id != id)
            remaining.append(p);
    // Equal sizes mean the id matched nothing, so neither key is written.
    if (remaining.size() == all.size())
        co_return;
    co_await writeAll(profileId, remaining);
    const auto activeId = co_await store_.read(activeProviderKey(profileId));
    // Another provider becomes active only if the removed one was: from a, b, c with b active,
    // removing b selects a. The list is written first, so if this step fails, loadActive finds an
    // unlisted id and picks the first itself.
    if (activeId && *activeId == id) {
        std::optional<QString> next;
        if (!remaining.isEmpty())
            next = remaining.first().id;
        co_await writeActiveId(profileId, next);
    }
}

} // namespace vindrel::catalog
