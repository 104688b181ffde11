// The hot-key page: recording a combination into the preferences.

#include "modelharness.h"

#include "base/preferences.h"
#include "desktop/shortcutsettings.h"

#include <QTest>

// Checks the recorder in two steps: fromKey() as a plain mapping from a Qt key and modifiers to a
// stored shortcut, then the whole page, where mouse and key events on a row must end up in the
// model's preferences.
class ShortcutSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void fromKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QString>("label");
        // The mask is a sum of bits: 0x1000 for Ctrl and 0x0800 for Alt give 0x1800. The key code
        // is the lower-case letter, while the label shows the capital.
        QTest::newRow("ctrl+alt+F") << int(Qt::Key_F) << int(Qt::ControlModifier | Qt::AltModifier) << true << quint32('f')
                                    << quint32(0x1800) << QStringLiteral("Ctrl+Alt+F");
        // Shift adds 0x0200 and Super 0x0100: 0x1000 + 0x0800 + 0x0200 + 0x0100 = 0x1B00. The
        // label lists the modifiers in the fixed order Ctrl, Alt, Shift, Super.
        QTest::newRow("all four + K") << int(Qt::Key_K)
                                      << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)
                                      << true << quint32('k') << quint32(0x1B00) << QStringLiteral("Ctrl+Alt+Shift+Super+K");
        QTest::newRow("alt+space") << int(Qt::Key_Space) << int(Qt::AltModifier) << true << quint32(0x20) << quint32(0x0800)
                                   << QStringLiteral("Alt+空格");
        QTest::newRow("super+shift+space") << int(Qt::Key_Space) << int(Qt::MetaModifier | Qt::ShiftModifier) << true
                                           << quint32(0x20) << quint32(0x0300) << QStringLiteral("Shift+Super+空格");
        // With Shift held, Qt may report the shifted character "!" instead of the digit. The
        // shortcut must still name the 1 key, in both code and label.
        QTest::newRow("ctrl+shift+1 names the key") << int(Qt::Key_Exclam) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                    << true << quint32('1') << quint32(0x1200) << QStringLiteral("Ctrl+Shift+1");
        // Shift by itself does not count as a modifier here, since Shift with a letter is ordinary
        // typing.
        QTest::newRow("shift+A alone") << int(Qt::Key_A) << int(Qt::ShiftModifier) << false << 0u << 0u << QString();
        QTest::newRow("no modifier") << int(Qt::Key_A) << 0 << false << 0u << 0u << QString();
    }
    void fromKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, recorded);
        QFETCH(quint32, keyCode);
        QFETCH(quint32, mask);
        QFETCH(QString, label);
        // The last two arguments are the same for every row, so the result depends on the key and
        // the modifiers alone.
        const std::optional<NativeShortcut> shortcut
            = ShortcutRecorder::fromKey(key, Qt::KeyboardModifiers(modifiers), 0, QString());
        QCOMPARE(shortcut.has_value(), recorded);
        // The optional is empty for a refused combination and must not be dereferenced.
        if (!recorded)
            return;
        QCOMPARE(shortcut->keyCode, keyCode);
        QCOMPARE(shortcut->modifiers, mask);
        QCOMPARE(shortcut->label, label);
    }

    void recordingWritesThePreferences()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        ShortcutSettings page(model.preferences());
        page.show();
        ShortcutRecorder *recorder = page.recorder(QStringLiteral("screenshot"));
        QVERIFY(recorder);
        QCOMPARE(recorder->size(), ShortcutRecorder::fieldSize);
        QCOMPARE(recorder->accessibleName(), QStringLiteral("截图翻译"));
        QCOMPARE(recorder->shownText(), QStringLiteral("Ctrl+Alt+S"));

        // A click puts the field into recording, and the prompt replaces the stored combination
        // until a valid one is pressed.
        QTest::mouseClick(recorder, Qt::LeftButton);
        QCOMPARE(recorder->shownText(), QStringLiteral("请按组合键…"));
        // Shift alone: nothing stored, still recording.
        QTest::keyClick(recorder, Qt::Key_A, Qt::ShiftModifier);
        QVERIFY(recorder->recording());
        QCOMPARE(model.preferences().shortcuts(), NativeShortcut::defaults());

        // The first accepted combination ends the recording and is written to the preferences at
        // once, with no separate save step.
        QTest::keyClick(recorder, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!recorder->recording());
        const NativeShortcut stored = model.preferences().shortcuts().value(QStringLiteral("screenshot"));
        QCOMPARE(stored.label, QStringLiteral("Ctrl+Shift+G"));
        // Compared with the named constants, so the bits written by the recorder must be the ones
        // NativeShortcut defines.
        QCOMPARE(stored.modifiers, NativeShortcut::control | NativeShortcut::shift);
        QCOMPARE(recorder->shownText(), QStringLiteral("Ctrl+Shift+G"));
        // The other rows keep theirs.
        QCOMPARE(page.recorder(QStringLiteral("search"))->shownText(), QStringLiteral("Ctrl+Alt+F"));
    }

    void aMissingEntryShowsTheDefault()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        ShortcutMap map = NativeShortcut::defaults();
        // The entry is removed before the page is built, so the row has nothing stored to show and
        // must fall back to the default label.
        map.remove(QStringLiteral("clipboard"));
        model.preferences().setShortcuts(map);
        ShortcutSettings page(model.preferences());
        QCOMPARE(page.recorder(QStringLiteral("clipboard"))->shownText(), QStringLiteral("Ctrl+Alt+D"));
    }
};

QTEST_MAIN(ShortcutSettingsTest)
#include "tst_shortcutsettings.moc"
