// The speech, translation, text and store methods through the real
// Quivera.Core executable: its environment, its threads and its profile.

#include "coretestsupport.h"
#include "translationserver.h"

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

class StoreProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void methodsWorkInTheRealEngine()
    {
        FakeTranslationServer server;
        QTemporaryDir profile;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIVERA_RESOURCES", QFileInfo(QStringLiteral(QUIVERA_FIXTURE_DICTIONARY)).absolutePath());
        environment.insert("QUIVERA_PROFILE", profile.path());
        environment.insert("QUIVERA_TRANSLATE_URL", server.url().toString());
        environment.insert("QUIVERA_TRANSLATION_PROVIDER", "测试翻译");

        {
            EngineRun engine(environment);
            QVERIFY(engine.started());
            QCOMPARE(engine.call("i", "initialize", J(J::Object{}))["result"]["translationProvider"].text(),
                     QStringLiteral("测试翻译"));

            const J translated = engine.call("t", "translate", J(J::Object{{"text", "Good morning."}, {"direction", "en|zh-CN"}}));
            QCOMPARE(translated["result"], J(J::Object{{"text", "zh:Good morning."}, {"provider", "测试翻译"}}));

            const J kind = engine.call("c", "text.classify", J(J::Object{{"text", "“apple”"}}));
            QCOMPARE(kind["result"]["kind"].text(), QStringLiteral("Word"));

            const J audio = engine.call("p", "pronunciation", J(J::Object{{"word", "apple"}, {"accent", "en-GB"}}));
            QVERIFY(QByteArray::fromBase64(audio["result"]["audio"].text().toLatin1()).startsWith("RIFF"));

            const J saved = engine.call("s", "contextSentences.save",
                                        J(J::Object{{"word", "apple"}, {"matchedForm", "apple"},
                                                    {"paragraph", "Hi. I like apples."}, {"translation", "你好。我喜欢苹果。"},
                                                    {"source", "段落翻译"}}));
            QCOMPARE(saved["result"]["sentence"].text(), QStringLiteral("I like apples."));
            QVERIFY(engine.finishes());
        }
        EngineRun again(environment);
        QVERIFY(again.started());
        const J listed = again.call("l", "contextSentences.list", J(J::Object{}))["result"];
        QCOMPARE(listed.arrayValue().size(), 1);
        QCOMPARE(listed.arrayValue().first()["translation"].text(), QStringLiteral("我喜欢苹果。"));
        QVERIFY(again.finishes());
    }
};

QTEST_GUILESS_MAIN(StoreProcessTest)
#include "tst_core_store_process.moc"
