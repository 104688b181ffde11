/*
 * Builds the top two rows of a word page: the title with its action buttons, and the phonetic with
 * its pronunciation and dictionary buttons. The owner pushes the word in through setWord() and
 * setPhonetic(), while the buttons talk to AppModel directly. A changed word replaces the title at
 * once and then fades it in, using an opacity effect that lasts for one fade and an animation that
 * is kept for the next.
 */
#include "ui/pages/wordheader.h"

#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/clampedlabel.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/wordactions.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr qreal titleSize = 34;
constexpr qreal compactTitleSize = 29;
constexpr int titleLines = 2;
constexpr int headerSpacing = 14;
constexpr int fadeMs = 260;

} // namespace

QString wordTitle(const QString &word)
{
    return word.isEmpty() ? QStringLiteral("查词") : word;
}

QString phoneticLine(const QString &phonetic, const QString &word)
{
    if (!phonetic.isEmpty())
        return u'/' + phonetic + u'/';
    // An empty result means a word without a phonetic; setPhonetic() then hides the label.
    return word.isEmpty() ? QStringLiteral("你的桌面英汉词典") : QString();
}

WordHeader::WordHeader(AppModel &model, bool compact, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(headerSpacing);
    m_title = new ClampedLabel(titleLines, this);
    m_title->setFont(pixelFont(m_title->font(), compact ? compactTitleSize : titleSize, QFont::Bold));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The colour is copied into the label's palette, so it has to be set again at each appearance
    // change. Starting from the label's own palette keeps its other colours.
    const auto recolour = [this] {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, Palette::ink());
        palette.setColor(QPalette::Text, Palette::ink());
        m_title->setPalette(palette);
    };
    recolour();
    connect(&Palette::instance(), &Palette::appearanceChanged, this, recolour);
    row->addWidget(m_title, 1);
    m_actions = new WordActions(model, compact, this);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
    // setWord() with an empty word would return early, as m_word is empty already, so the first
    // title is set here.
    m_title->setFullText(wordTitle(QString()));
}

void WordHeader::setCompact(bool compact)
{
    m_title->setFont(pixelFont(m_title->font(), compact ? compactTitleSize : titleSize, QFont::Bold));
    m_actions->setCompact(compact);
}

void WordHeader::setWord(const QString &word)
{
    if (word == m_word)
        return;
    const bool replaced = !m_word.isEmpty() || !word.isEmpty();
    m_word = word;
    m_title->setFullText(wordTitle(word));
    // A word set before the header is on screen appears without a fade.
    if (replaced && isVisible() && !Palette::reduceMotion())
        fadeIn();
}

void WordHeader::fadeIn()
{
    // A new word is a new title: it comes in rather than being edited.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_title->graphicsEffect());
    // The end of a fade removes the effect, and the label deletes it with that, so a later fade
    // needs a new one. This is also why the valueChanged handler looks the effect up instead of
    // capturing it.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_title);
        m_title->setGraphicsEffect(effect);
    }
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(fadeMs);
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            if (auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(m_title->graphicsEffect()))
                opacity->setOpacity(value.toReal());
        });
        // Without the effect the title paints straight onto the card again.
        connect(m_fade, &QVariantAnimation::finished, this, [this] { m_title->setGraphicsEffect(nullptr); });
    }
    // start() does nothing on a running animation, so a second word within the 260 ms needs the
    // stop first. Stopping midway does not emit finished, so the effect is still there for the
    // restart.
    m_fade->stop();
    // Set before the start so that the new word does not flash at the effect's earlier opacity.
    effect->setOpacity(0);
    m_fade->start();
}

PhoneticRow::PhoneticRow(AppModel &model, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 7);
    row->setSpacing(7);
    m_phonetic = new PageLabel(15, QFont::Normal, [] { return Palette::muted(); }, this);
    m_phonetic->setFont(pixelFont(m_phonetic->font(), 14.5));
    row->addWidget(m_phonetic);

    // Each button also goes into m_buttons, through which setPhonetic() disables it while there is
    // no word.
    const auto addButton = [this, row](const QString &title) {
        auto *button = new StyledButton(title, PillButtonStyle{true}, this);
        button->setAccessibleName(title);
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
        return button;
    };
    for (const EnglishAccent accent : {EnglishAccent(EnglishAccent::british), EnglishAccent(EnglishAccent::american)}) {
        const QString title = accent == EnglishAccent::british ? QStringLiteral("英音") : QStringLiteral("美音");
        StyledButton *button = addButton(title);
        button->setSymbol(QStringLiteral("speaker.wave.2"));
        button->setToolTip(QStringLiteral("播放") + title);
        // The accent is captured by value because the loop variable is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, &model, [&model, accent] { model.speak(accent); });
    }
    StyledButton *haici = addButton(QStringLiteral("海词词典"));
    connect(haici, &QAbstractButton::clicked, &model, [&model] {
        // The handler may be unset, in which case the click does nothing. The word is read at the
        // click, so it is the model's current one.
        if (model.openHaici)
            model.openHaici(model.word());
    });
    row->addStretch(1);
}

void PhoneticRow::setPhonetic(const QString &phonetic, const QString &word)
{
    const QString line = phoneticLine(phonetic, word);
    m_phonetic->setPlainText(line);
    // An empty text would still push the buttons along by the row's spacing.
    m_phonetic->setVisible(!line.isEmpty());
    // Enabled by the word, not the phonetic: a word without a phonetic can still be spoken and
    // looked up.
    for (StyledButton *button : m_buttons)
        button->setEnabled(!word.isEmpty());
}
