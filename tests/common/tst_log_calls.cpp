// Every log call in our sources: none formats a URL (a value named url, uri,
// endpoint or link, or a QUrl) other than through redactedUrl, which keeps
// scheme, host and port only. The process-wide handler cleans what slips
// through; this keeps our own lines from relying on it.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The log calls of the sources: Qt's macros and streams, the dropped-failure
// line, and prints to the error stream.
const QRegularExpression& logCallStart() {
    static const QRegularExpression pattern(
        QStringLiteral("\\b(qC(?:Debug|Info|Warning|Critical)|qDebug|qInfo|qWarning|qCritical|"
                       "qFatal|logDroppedFailure|fprintf\\s*\\(\\s*stderr)\\b"));
    return pattern;
}

// A value that holds a URL, by its name or its type.
const QRegularExpression& urlValue() {
    static const QRegularExpression pattern(
        QStringLiteral("\\b\\w*(?:[Uu]rl|URL|[Uu]ri|URI|[Ee]ndpoint|[Ll]ink)s?\\w*\\b"));
    return pattern;
}

// From `from` to the end of the statement: the first ";" outside brackets,
// strings and characters.
QString statementFrom(const QString& text, qsizetype from) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'(' || c == u'{' || c == u'[')
            ++depth;
        else if (c == u')' || c == u'}' || c == u']')
            --depth;
        else if (c == u';' && depth <= 0)
            return text.mid(from, i - from);
    }
    return text.mid(from);
}

// The statement without string literals and without every redactedUrl(...)
// call: what is left is formatted as it is.
QString unredactedPart(QString statement) {
    static const QRegularExpression strings(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
    statement.remove(strings);
    for (qsizetype at = statement.indexOf(QLatin1String("redactedUrl(")); at >= 0;
         at = statement.indexOf(QLatin1String("redactedUrl("))) {
        qsizetype i = at + int(sizeof("redactedUrl(")) - 1;
        for (int depth = 1; i < statement.size() && depth > 0; ++i) {
            if (statement[i] == u'(')
                ++depth;
            else if (statement[i] == u')')
                --depth;
        }
        statement.remove(at, i - at);
    }
    return statement;
}

QStringList unredactedUrlsIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList found;
    auto calls = logCallStart().globalMatch(text);
    while (calls.hasNext()) {
        const QRegularExpressionMatch call = calls.next();
        // Declarations and the names' own definitions are no calls.
        const QString before = text.mid(std::max<qsizetype>(0, call.capturedStart() - 40), 40);
        if (before.contains(QLatin1String("Q_DECLARE_LOGGING_CATEGORY")))
            continue;
        const QString statement = statementFrom(text, call.capturedStart());
        const QString rest = unredactedPart(statement);
        auto values = urlValue().globalMatch(rest);
        while (values.hasNext()) {
            const QString name = values.next().captured();
            // The redaction's own names, and counts of links or URLs.
            if (name == u"redactedUrl" || name == u"redactMessageText")
                continue;
            const int line = int(text.left(call.capturedStart()).count(u'\n')) + 1;
            found << QStringLiteral("%1:%2: %3 in %4")
                         .arg(path)
                         .arg(line)
                         .arg(name, statement.simplified());
        }
    }
    return found;
}

} // namespace

class LogCallsTest : public QObject {
    Q_OBJECT
  private slots:
    // The scan itself: it finds a URL where it is, and only there.
    void scanFindsWhatItShould_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("url streamed") << "qCWarning(lcCatalog) << \"failed\" << url;" << true;
        QTest::newRow("url text over lines")
            << "qCWarning(lcCatalog).noquote()\n    << \"at\"\n    << reply->url().toString();"
            << true;
        QTest::newRow("endpoint printed")
            << "std::fprintf(stderr, \"%s\", qPrintable(offer.endpoint().toString()));" << true;
        QTest::newRow("redacted") << "qCInfo(lcShell) << \"open\" << redactedUrl(source.url);"
                                  << false;
        QTest::newRow("word in a literal")
            << "qCWarning(lcShell) << \"a link was ignored\";" << false;
        QTest::newRow("no url") << "qCWarning(lcShell) << \"took\" << ms << \"ms\";" << false;
    }
    void scanFindsWhatItShould() {
        QFETCH(QString, source);
        QFETCH(bool, flagged);
        const QString path = QDir::temp().filePath(
            QStringLiteral("vindrel_log_calls_%1.cpp").arg(QCoreApplication::applicationPid()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(source.toUtf8());
        file.close();
        const QStringList found = unredactedUrlsIn(path);
        QFile::remove(path);
        QCOMPARE(!found.isEmpty(), flagged);
    }

    void noLogCallFormatsAUrl() {
        const QString sources = QFINDTESTDATA("../../src");
        QVERIFY(!sources.isEmpty());
        QStringList found;
        int files = 0;
        QDirIterator it(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << unredactedUrlsIn(it.next());
            ++files;
        }
        QVERIFY2(files > 100, qPrintable(QString::number(files)));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(LogCallsTest)
#include "tst_log_calls.moc"
