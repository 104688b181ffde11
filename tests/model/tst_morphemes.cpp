// Morpheme families, same-root practice groups and word contrast against the
// fake engine: what is sent, what a reply opens, and that failures stay
// silent or end in the one status text.

#include "modelharness.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Used both as the engine's reply and as the report already in the model. Its mode is "similar"
// even where the test asks for "synonyms", which shows that the report is stored as received.
const J report = J::Object{{"mode", "similar"}, {"targetWord", "affect"}, {"items", J::Array{J::Object{{"word", "effect"}}}}};

} // namespace

class TestMorphemes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // Starts a new harness for each row and installs the scripts before the engine is used. The
    // model must not be touched once cleanup() has dropped the harness.
    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        return h->ready();
    }

private slots:
    void cleanup() { h.reset(); }

    void family_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<J::Array>("members");
        const J::Array family{J::Object{{"word", "inspect"}, {"meaning", "检查"}}, J::Object{{"word", "respect"}}};
        QTest::newRow("list") << J(J::Object{{"result", family}}) << family;
        // The list is not looked for inside an object: even a complete family under "items" counts
        // as none.
        QTest::newRow("object instead of a list") << J(J::Object{{"result", J::Object{{"items", family}}}}) << J::Array();
        QTest::newRow("null") << J(J::Object{{"result", J()}}) << J::Array();
        // An engine that lacks the method gives the same empty answer as a null reply, so the
        // caller needs no separate case for it.
        QTest::newRow("engine without the method") << ModelHarness::errorBehaviour("unknown_method", "未知方法") << J::Array();
    }

    void family()
    {
        QFETCH(J, behaviour);
        QFETCH(J::Array, members);
        AppModel &model = start({{"mnemonic.family", behaviour}});
        // Set only by the callback, so an empty family can be told from no answer so far.
        std::optional<J::Array> answer;
        model.lookupMorphemeFamily("spect", "看", "aspect", [&](const J::Array &family) { answer = family; });
        QTRY_VERIFY_WITH_TIMEOUT(answer, 20'000);
        QCOMPARE(*answer, members);
        // The caller never passes 18; the limit is the model's own addition. The third argument
        // goes out as excludeWord.
        QCOMPARE(h->received("mnemonic.family").first()["params"],
                 J(J::Object{{"form", "spect"}, {"meaning", "看"}, {"excludeWord", "aspect"}, {"limit", 18}}));
        QVERIFY(!model.notice());
    }

    void familyGivesUpAfter240Seconds()
    {
        // The engine takes the request and never replies, so only the time limit can end the
        // lookup.
        AppModel &model = start({{"mnemonic.family", J::Object{{"silent", true}}}});
        std::optional<J::Array> answer;
        model.lookupMorphemeFamily("spect", "看", "", [&](const J::Array &family) { answer = family; });
        // The request must be under way before the clock moves, or the seconds advanced would not
        // count towards its limit.
        QVERIFY(h->waitForRequests("mnemonic.family"));
        QVERIFY(h->settle());
        h->scheduler.advance(239s);
        // Gives a limit that fires too early the chance to deliver its answer; without this the
        // next check could pass by luck.
        QVERIFY(h->settle());
        QVERIFY(!answer);
        // 239 s plus 1 s reaches 240 s exactly, so the limit is pinned from both sides.
        h->scheduler.advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(answer, 20'000);
        QVERIFY(answer->isEmpty());
        QVERIFY(!model.notice());
    }

    // The words the user has met go to the engine once each: history words
    // as stored, stubborn words and book lines trimmed, chapter lines never.
    void practiceSendsThePriorityWords()
    {
        // Only the request is examined here, so the engine is left without a reply.
        AppModel &model = start({{"mnemonic.practiceGroup", J::Object{{"silent", true}}}});
        // The all-blank entry is dropped. " Respect " keeps its blanks and so stays apart from the
        // "Respect" that comes from the book.
        model.setHistory({{"inspect", {}, 1}, {" Respect ", {}, 1}, {"  ", {}, 1}});
        // Rows that are no objects and spellings that are no texts are skipped. " aspect " is
        // trimmed, and the second "inspect" adds nothing new.
        model.setStubbornWords({J::Object{{"spelling", " aspect "}}, J::Object{{"spelling", "inspect"}}, J("not a row"),
                                J::Object{{"spelling", 3}}});
        // Mixes \r\n, \n, a lone \r, U+2028 and U+0085 as line ends. Splitting on \n alone would
        // glue suspect to Respect and prospect to spectator. The chapter line counts as a chapter
        // despite its indent.
        model.setSelectedPad(J::Object{
            {"id", "b1"}, {"content", "inspect\r\n  # chapter\n  suspect  \rRespect\u2028\n\nprospect\u0085spectator"}});

        model.openMorphemePractice(" spect", "看", "Inspect");
        QVERIFY(h->waitForRequests("mnemonic.practiceGroup"));
        const J params = h->received("mnemonic.practiceGroup").first()["params"];
        // The form goes out with its leading space, since only the word lists are tidied.
        QCOMPARE(params["form"].text(), QStringLiteral(" spect"));
        QCOMPARE(params["meaning"].text(), QStringLiteral("看"));
        QCOMPARE(params["currentWord"].text(), QStringLiteral("Inspect"));
        QCOMPARE(params["limit"], J(6));
        QStringList priority = params["priorityWords"].texts();
        // Sorted because the order of the words is not part of the promise. Upper and lower case
        // stay distinct, and "inspect" remains although the current word is "Inspect".
        priority.sort();
        QCOMPARE(priority,
                 QStringList({" Respect ", "Respect", "aspect", "inspect", "prospect", "spectator", "suspect"}));
    }

    void practiceReply_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<bool>("opens");
        const J one = J::Object{{"rootForm", "spect"}, {"members", J::Array{J::Object{{"word", "inspect"}}}}};
        // One member is enough to open the practice; the rows below all lack a filled "members"
        // list inside an object.
        QTest::newRow("one member") << J(J::Object{{"result", one}}) << true;
        QTest::newRow("no members") << J(J::Object{{"result", J::Object{{"members", J::Array()}}}}) << false;
        QTest::newRow("members missing") << J(J::Object{{"result", J::Object{{"rootForm", "spect"}}}}) << false;
        QTest::newRow("members not a list") << J(J::Object{{"result", J::Object{{"members", "inspect"}}}}) << false;
        QTest::newRow("a list, not a group") << J(J::Object{{"result", J::Array{J::Object{{"word", "inspect"}}}}}) << false;
        QTest::newRow("engine without the method") << ModelHarness::errorBehaviour("unknown_method", "未知方法") << false;
    }

    void practiceReply()
    {
        QFETCH(J, behaviour);
        QFETCH(bool, opens);
        AppModel &model = start({{"mnemonic.practiceGroup", behaviour}});
        // An earlier group is planted so that a reply which opens nothing can be seen to leave it
        // alone, rather than clearing it.
        const J earlier = J::Object{{"rootForm", "earlier"}};
        model.setMorphemePracticeGroup(earlier);
        const QString status = model.status();

        model.openMorphemePractice("-spect-", "看", "inspect");
        QVERIFY(h->waitForRequests("mnemonic.practiceGroup"));
        QVERIFY(h->settle());
        if (opens) {
            // The whole reply becomes the group, not just its members.
            QCOMPARE(model.morphemePracticeGroup(), std::optional(behaviour["result"]));
            QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::morphemePractice));
            QCOMPARE(model.status(), status);
        } else {
            QCOMPARE(model.morphemePracticeGroup(), std::optional(earlier));
            QVERIFY(!model.sheet());
            // The form is quoted as passed in, hyphens included. A missing engine method ends in
            // the same text as a group without members.
            QCOMPARE(model.status(), QStringLiteral("「-spect-」同根词数量不足，暂无法组成辨析练习。"));
        }
        QVERIFY(!model.notice());
    }

    void contrastSendsNothingWithoutAWordOrAnEngine()
    {
        h = std::make_unique<ModelHarness>();
        // The model exists but no engine has been started, and the pid of -1 below shows that
        // asking for a contrast does not start one.
        AppModel &model = h->create();
        model.openWordContrast("affect", "similar", std::nullopt);
        QCOMPARE(model.core().enginePid(), -1);

        QVERIFY(h->initialize());
        model.openWordContrast(" \n", "similar", QStringLiteral("effect"));
        QVERIFY(h->settle());
        // Covers both calls: the blank word must not be sent, and the earlier request for "affect"
        // must not have been kept back and sent once the engine was up.
        QVERIFY(h->received("dictionary.contrast").isEmpty());
        QVERIFY(model.contrastReport().isNull());
        QVERIFY(!model.sheet());
    }

    void contrastReportOpensTheSheet_data()
    {
        QTest::addColumn<std::optional<QString>>("focus");
        // A null here means that the focusWord key must be absent, while storedFocus is then an
        // empty text.
        QTest::addColumn<J>("sentFocus");
        QTest::addColumn<QString>("storedFocus");
        QTest::newRow("whole group") << std::optional<QString>() << J() << QString();
        QTest::newRow("one word") << std::optional<QString>(" effect ") << J("effect") << QStringLiteral("effect");
        // Two blanks trim to nothing and are treated like no focus word at all.
        QTest::newRow("blank focus word") << std::optional<QString>("  ") << J() << QString();
    }

    void contrastReportOpensTheSheet()
    {
        QFETCH(std::optional<QString>, focus);
        QFETCH(J, sentFocus);
        QFETCH(QString, storedFocus);
        AppModel &model = start({{"dictionary.contrast", J::Object{{"result", report}}}});
        // Planted so that the whole-group and blank rows prove the old focus word is cleared and
        // not just left unset.
        model.setContrastFocusWord("earlier");

        model.openWordContrast("  affect\n", "synonyms", focus);
        // The sheet is the signal to wait for, so the report and the focus word have to be in
        // place by the time it shows.
        QTRY_VERIFY_WITH_TIMEOUT(model.sheet(), 20'000);
        J::Object params{{"word", "affect"}, {"mode", "synonyms"}};
        if (!sentFocus.isNull())
            params.insert("focusWord", sentFocus);
        QCOMPARE(h->received("dictionary.contrast").first()["params"], J(params));
        QCOMPARE(model.contrastReport(), report);
        QCOMPARE(model.contrastFocusWord(), storedFocus);
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::wordContrast));
    }

    void contrastFailuresChangeNothing_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::newRow("null report") << J(J::Object{{"result", J()}});
        QTest::newRow("engine without the method") << ModelHarness::errorBehaviour("unknown_method", "未知方法");
        // This row ends only when the clock is moved in the test; the other two have their replies
        // before that.
        QTest::newRow("no answer in 240 s") << J(J::Object{{"silent", true}});
    }

    void contrastFailuresChangeNothing()
    {
        QFETCH(J, behaviour);
        AppModel &model = start({{"dictionary.contrast", behaviour}});
        // The planted report and focus word must survive. The call asks for "infect", so a focus
        // word stored before the reply arrived would replace "effect" and be noticed.
        model.setContrastReport(report);
        model.setContrastFocusWord("effect");
        const QString status = model.status();

        model.openWordContrast("affect", "similar", QStringLiteral("infect"));
        QVERIFY(h->waitForRequests("dictionary.contrast"));
        QVERIFY(h->settle());
        // Reaches the time limit of the silent row, then settles so that whatever the expiry
        // triggers has happened before the checks.
        h->scheduler.advance(240s);
        QVERIFY(h->settle());
        QCOMPARE(model.contrastReport(), report);
        QCOMPARE(model.contrastFocusWord(), QStringLiteral("effect"));
        QVERIFY(!model.sheet());
        QCOMPARE(model.status(), status);
        QVERIFY(!model.notice());
    }
};

QTEST_GUILESS_MAIN(TestMorphemes)
#include "tst_morphemes.moc"
