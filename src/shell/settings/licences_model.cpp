/*
 * Supplies the licences page with a fixed table of third-party components and builds the text
 * shown for each. A row number in LicencesModel is simply a position in the list from
 * shippedComponents(); the model keeps no data of its own, so it has no change to signal. Names,
 * versions and licence names sit ready in that list, while the full text is put together from Qt
 * resources whenever a view asks for TextRole. The versions filled in come from header macros, so
 * they tell what the application was compiled against.
 */
#include "shell/settings/licences_model.h"

#include "common/translation.h"
#include "shell/maker/app_info.h"

#include <QFile>
#include <SDL_version.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <curl/curlver.h>
#include <expat.h>
#include <mimalloc.h>
#include <openssl/opensslv.h>
#include <rapidjson/rapidjson.h>
#include <sqlite3.h>
#include <zlib.h>

namespace vindrel::shell {

namespace {

// Expat gives its version as three integers, which have to be joined here: 2, 5 and 0 become
// "2.5.0". Each arg() fills the lowest-numbered marker still left, so the calls must keep the
// order major, minor, micro.
QString expatVersion() {
    return QStringLiteral("%1.%2.%3")
        .arg(XML_MAJOR_VERSION)
        .arg(XML_MINOR_VERSION)
        .arg(XML_MICRO_VERSION);
}

// Works like expatVersion(): 2, 26 and 5 become "2.26.5". These macros describe the headers used
// for the build; the SDL library loaded at run time is not asked.
QString sdlVersion() {
    return QStringLiteral("%1.%2.%3")
        .arg(SDL_MAJOR_VERSION)
        .arg(SDL_MINOR_VERSION)
        .arg(SDL_PATCHLEVEL);
}

// The macro packs the version into one integer, split here at the hundreds: 212 / 100 is 2 and 212
// % 100 is 12, which gives "2.12".
QString mimallocVersion() {
    return QStringLiteral("%1.%2").arg(MI_MALLOC_VERSION / 100).arg(MI_MALLOC_VERSION % 100);
}

} // namespace

const QList<ShippedComponent>& shippedComponents() {
    // Every library linked into the application or the program. A component
    // that lands later is added here with its licence file.
    static const QList<ShippedComponent> list = {
        {QStringLiteral("Qt"), QStringLiteral(QT_VERSION_STR), QStringLiteral("LGPL-3.0-only"),
         QStringLiteral("Copyright (C) The Qt Company Ltd. and other contributors."),
         QStringLiteral("LGPL-3.0.txt")},
        {QStringLiteral("QCoro"), QString(), QStringLiteral("MIT"),
         QStringLiteral("Copyright (C) 2021-2022 Daniel Vrátil and contributors."),
         QStringLiteral("MIT.txt")},
        {QStringLiteral("SQLite"), QStringLiteral(SQLITE_VERSION), QStringLiteral("blessing"),
         QStringLiteral("SQLite is in the public domain (D. Richard Hipp)."),
         QStringLiteral("PublicDomain.txt")},
        {QStringLiteral("SQLiteC++"), QStringLiteral(SQLITECPP_VERSION), QStringLiteral("MIT"),
         QStringLiteral("Copyright (C) 2012-2023 Sébastien Rombauts."), QStringLiteral("MIT.txt")},
        {QStringLiteral("RapidJSON"), QStringLiteral(RAPIDJSON_VERSION_STRING),
         QStringLiteral("MIT"),
         QStringLiteral("Copyright (C) 2015 THL A29 Limited, a Tencent company, and Milo Yip."),
         QStringLiteral("MIT.txt")},
        {QStringLiteral("OpenSSL"), QStringLiteral(OPENSSL_FULL_VERSION_STR),
         QStringLiteral("Apache-2.0"), QStringLiteral("Copyright (C) The OpenSSL Project Authors."),
         QStringLiteral("Apache-2.0.txt")},
        {QStringLiteral("zlib"), QStringLiteral(ZLIB_VERSION), QStringLiteral("Zlib"),
         QStringLiteral("Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler."),
         QStringLiteral("Zlib.txt")},
        // Gzip and deflate bodies.
        {QStringLiteral("ISA-L (Intelligent Storage Acceleration Library)"), QString(),
         QStringLiteral("BSD-3-Clause"),
         QStringLiteral("Copyright (C) 2011-2019 Intel Corporation."),
         QStringLiteral("BSD-3-Clause.txt")},
        {QStringLiteral("Expat"), expatVersion(), QStringLiteral("MIT"),
         QStringLiteral("Copyright (C) Expat maintainers."), QStringLiteral("MIT.txt")},
        {QStringLiteral("QtKeychain"), QString(), QStringLiteral("BSD-3-Clause"),
         QStringLiteral("Copyright (C) 2011-2022 Frank Osterfeld and contributors."),
         QStringLiteral("BSD-3-Clause.txt")},
        {QStringLiteral("mimalloc"), mimallocVersion(), QStringLiteral("MIT"),
         QStringLiteral("Copyright (C) 2018-2023 Microsoft Corporation, Daan Leijen."),
         QStringLiteral("MIT.txt")},
        {QStringLiteral("mpv (libmpv)"), QString(), QStringLiteral("GPL-2.0-or-later"),
         QStringLiteral("Copyright (C) mpv contributors and MPlayer authors."),
         QStringLiteral("GPL-2.0.txt")},
        // Debian's build (configured with --enable-gpl), as the licences note says.
        {QStringLiteral("FFmpeg"), QString(), QStringLiteral("GPL-2.0-or-later"),
         QStringLiteral("Copyright (C) the FFmpeg developers. Debian's build, configured with "
                        "--enable-gpl; its source: "
                        "https://packages.debian.org/source/bookworm/ffmpeg"),
         QStringLiteral("GPL-2.0.txt")},
        {QStringLiteral("libqrencode"), QString(), QStringLiteral("LGPL-2.1-or-later"),
         QStringLiteral("Copyright (C) 2006-2017 Kentaro Fukuchi."),
         QStringLiteral("LGPL-2.1.txt")},
        {QStringLiteral("ZXing-C++"), QString(), QStringLiteral("Apache-2.0"),
         QStringLiteral("Copyright (C) ZXing authors and Axel Waggershauser."),
         QStringLiteral("Apache-2.0.txt")},
        // The game pad's controller API.
        {QStringLiteral("SDL2"), sdlVersion(), QStringLiteral("Zlib"),
         QStringLiteral("Copyright (C) 1997-2023 Sam Lantinga."), QStringLiteral("Zlib.txt")},
        {QStringLiteral("cpp-httplib"), QString(), QStringLiteral("MIT"),
         QStringLiteral("Copyright (C) 2023 Yuji Hirose."), QStringLiteral("MIT.txt")},
        // Provider downloads.
        {QStringLiteral("libcurl"), QStringLiteral(LIBCURL_VERSION), QStringLiteral("curl"),
         QStringLiteral("Copyright (C) 1996-2023 Daniel Stenberg and contributors."),
         QStringLiteral("curl.txt")},
        // Linked statically into the Windows program, which ships no MinGW
        // library beside it.
        {QStringLiteral("MinGW-w64 runtime"), QString(), QStringLiteral("ZPL-2.1"),
         QStringLiteral("Copyright (C) 2009-2016 the mingw-w64 project; parts Copyright (C) "
                        "1997-2001 Lucent Technologies and (C) 2004, 2005 David M. Gay."),
         QStringLiteral("MinGW-w64-runtime.txt")},
        {QStringLiteral("winpthreads"), QString(), QStringLiteral("MIT AND BSD-3-Clause"),
         QStringLiteral("Copyright (C) 2011-2016 mingw-w64 project; parts Copyright (C) 2010 "
                        "Lockless Inc. and (C) 1992, 1993 The Regents of the University of "
                        "California."),
         QStringLiteral("winpthreads.txt")},
    };
    return list;
}

QString licenceText(const ShippedComponent& component) {
    QFile file(QStringLiteral(":/Vindrel/Shell/Settings/licences/") + component.licenceFile);
    QString text = component.copyright + QStringLiteral("\n\n");
    if (file.open(QIODevice::ReadOnly))
        text += QString::fromUtf8(file.readAll());
    // The LGPL 3 builds on the GPL 3's terms: both are shown.
    if (component.licence.startsWith(QLatin1String("LGPL-3"))) {
        // The prefix test matches "LGPL-3.0-only" but not "LGPL-2.1-or-later", so libqrencode gets
        // its own licence file alone.
        QFile gpl(QStringLiteral(":/Vindrel/Shell/Settings/licences/GPL-3.0.txt"));
        // The separator is added together with the GPL text, so a failed open leaves no stray
        // blank lines at the end.
        if (gpl.open(QIODevice::ReadOnly))
            text += QStringLiteral("\n\n") + QString::fromUtf8(gpl.readAll());
    }
    return text;
}

QString LicencesModel::versionName() const {
    return appVersionName();
}

QString LicencesModel::legalNote() const {
    return translate(kLicenceNoteText);
}

// The list is flat: a valid parent is one of the rows, and rows have no children.
int LicencesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shippedComponents().size());
}

// An invalid index, a row past the end or an unknown role gives an empty QVariant, which views
// take as no data.
QVariant LicencesModel::data(const QModelIndex& index, int role) const {
    const auto& list = shippedComponents();
    if (!index.isValid() || index.row() >= list.size())
        return {};
    // A reference is enough, since the static list outlives this call.
    const ShippedComponent& c = list[index.row()];
    switch (role) {
    // Views that ask only for the standard display role get the component's name.
    case NameRole:
    case Qt::DisplayRole:
        return c.name;
    case VersionRole:
        return c.version;
    case LicenceRole:
        return c.licence;
    // The one costly role: it opens and decodes one resource, or two for an LGPL 3 component, on
    // every request.
    case TextRole:
        return licenceText(c);
    }
    return {};
}

// QML delegates refer to the roles by these strings, so renaming one breaks the bindings that use
// it. TextRole goes by "licenceText", not "text".
QHash<int, QByteArray> LicencesModel::roleNames() const {
    return {{NameRole, "name"},
            {VersionRole, "version"},
            {LicenceRole, "licence"},
            {TextRole, "licenceText"}};
}

} // namespace vindrel::shell
