// Related words, examples and offline definitions through the real
// Quivera.Core executable over the fixture dictionary.

#include "coretestsupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One engine run; requests are written as the test goes, replies read by id.
class EngineRun
{
public:
    explicit EngineRun(const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(QUIVERA_CORE_EXECUTABLE), {});
    }

    ~EngineRun()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }

    bool started() { return m_process.waitForStarted(30000); }

    J call(const QString &id, const QString &method, const J &params)
    {
        m_process.write(requestLine(id, method, params) + '\n');
        // The fake server lives on this thread: keep its event loop turning.
        for (int i = 0; i < 6000 && !m_replies.contains(id); ++i) {
            QTest::qWait(10);
            collect();
        }
        return m_replies.value(id, J("<no reply>"));
    }

    bool finishes()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    void collect()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const J reply = J::decode(m_buffer.left(end)).value_or(J());
            m_buffer.remove(0, end + 1);
            m_replies.insert(reply.idText(), reply);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QMap<QString, J> m_replies;
};

} // namespace

class RelatedProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void methodsAnswerThroughThePipe()
    {
        QTemporaryDir profile;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIVERA_RESOURCES", QFileInfo(QStringLiteral(QUIVERA_FIXTURE_DICTIONARY)).absolutePath());
        environment.insert("QUIVERA_PROFILE", profile.path());
        environment.remove("QUIVERA_ONLINE_DICTIONARY_URL");
        EngineRun engine(environment);
        QVERIFY(engine.started());

        const J related = engine.call("r", "dictionary.related", J(J::Object{{"word", "abandon"}}))["result"];
        for (const char *group : {"synonyms", "similar", "derivatives", "phrases"})
            QVERIFY2(related[group].isArray(), group);
        QVERIFY(!related["synonyms"].arrayValue().isEmpty());

        const J examples = engine.call("e", "examples", J(J::Object{{"word", "run"}, {"paperType", "ALL"}, {"offset", 10}}))["result"];
        QVERIFY(examples["total"].intValue() > 10);
        QCOMPARE(examples["receivedCount"].intValue(), qint64(examples["items"].arrayValue().size()));

        const J online = engine.call("o", "dictionary.online", J(J::Object{{"word", "apple"}}))["result"];
        QCOMPARE(online["sourceLabel"].text(), QStringLiteral("WordNet 3.0"));
        QCOMPARE(engine.call("n", "dictionary.online", J(J::Object{{"word", "zzyzxq"}})), decodeOrNull(R"({"id":"n","result":null})"));
        QVERIFY(engine.finishes());
    }
};

QTEST_GUILESS_MAIN(RelatedProcessTest)
#include "tst_core_related_process.moc"
