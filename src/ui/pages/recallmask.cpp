/*
 * Covers a word's definition while the learner tries to recall it. The mask keeps no copy of the
 * recall state: refresh() pulls the word, lookup count, readiness and progress from the model and
 * hands them to the title, badge and bar. The button and the three shortcuts all end in
 * revealRecall(), which stops recall mode in the model; the mask does not hide itself. Its show
 * and hide events switch the shortcuts on and off, so they follow its visibility without a call
 * from outside.
 */
#include "ui/pages/recallmask.h"

#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int padding = 20;
constexpr int spacing = 12;
constexpr int barHeight = 5;

QColor amber(qreal alpha = 1)
{
    return QColor::fromRgbF(0.96f, 0.62f, 0.04f, float(alpha));
}

QColor amberText()
{
    return QColor::fromRgbF(0.65f, 0.34f, 0.03f);
}

// The state badge: amber text on a pale amber capsule.
class Badge final : public QLabel
{
public:
    explicit Badge(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(pixelFont(font(), 11, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, amberText());
        setPalette(palette);
    }

    // Leaves 9 px at each side of the text and 3 px above and below. As the policy is Fixed and
    // the minimum is the same size, a narrow row makes the title wrap and leaves the badge whole.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 6};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The inner block ends the capsule's painter before QLabel opens its own on the same widget;
    // two active painters on one widget are not allowed in Qt.
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(amber(0.15));
            const qreal radius = height() / 2.0;
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// The countdown: the accent capsule grows over a paper track in the
// model's steps, with no animation of its own.
class RecallMask::ProgressBar final : public QWidget
{
public:
    explicit ProgressBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    // An unchanged value returns before update(), so repeated refreshes between two steps of the
    // model cost no repaint.
    void setProgress(double progress)
    {
        if (progress == m_progress)
            return;
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track(rect());
        const qreal radius = track.height() / 2;
        painter.setBrush(Palette::paper());
        painter.drawRoundedRect(track, radius, radius);
        // Progress is a fraction of the track: 0.25 on a 200 px bar fills 50 px. A negative value
        // counts as zero and draws nothing; a value above 1 runs past the right end, where the
        // widget's edge cuts it off.
        const qreal filled = track.width() * std::max(0.0, m_progress);
        if (filled > 0) {
            painter.setBrush(Palette::accent());
            painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(filled, track.height())), radius, radius);
        }
    }

private:
    double m_progress = 0;
};

QString recallTitle(const QString &word, qint64 lookupCount)
{
    // A count of 0 or 1 takes the plain title; from 2 on the count is shown, as in "第 3 次查「…」".
    if (lookupCount >= 2)
        return QStringLiteral("第 ") + QString::number(lookupCount) + QStringLiteral(" 次查「") + word
               + QStringLiteral("」，先回想 2 秒");
    return QStringLiteral("先回想 2 秒「") + word + QStringLiteral("」的意思");
}

QString recallBadge(bool ready)
{
    return ready ? QStringLiteral("可以查看了") : QStringLiteral("回想 2 秒");
}

// The check makes a second request harmless, for instance a key press after a click: without it
// the status line would be overwritten although nothing was revealed.
void revealRecall(AppModel &model)
{
    if (!model.recallMode())
        return;
    model.stopRecallMode();
    model.setStatus(QStringLiteral("已揭晓释义。"));
}

// The model is held by reference and must outlive the mask. A null `keyScope` makes the mask its
// own scope, so the keys then need the focus inside the mask.
RecallMask::RecallMask(AppModel &model, QWidget *keyScope, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAccessibleName(QStringLiteral("先回想"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new TintedBox({[] { return TintedBox::faded(Palette::wash(), 0.78); },
                               [] { return TintedBox::faded(Palette::accent(), 0.32); }, 0.9, 13},
                              this);
    outer->addWidget(box);

    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new PageLabel(16, QFont::Bold, [] { return Palette::ink(); }, box);
    m_title->setWordWrap(true);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(m_title, 1);
    m_badge = new Badge(box);
    titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto *hint = new PageLabel(QStringLiteral("先在脑海里想一想它的释义或用法，随时按空格 / 回车查看答案。"), 13,
                               QFont::Normal, [] { return Palette::muted(); }, box);
    // PageLabel takes whole pixels, so the 12.5 px size is set afterwards, replacing the 13 given
    // above.
    hint->setFont(pixelFont(hint->font(), 12.5));
    hint->setWordWrap(true);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(hint);

    m_bar = new ProgressBar(box);
    m_bar->setAccessibleName(QStringLiteral("回想进度"));
    column->addWidget(m_bar);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    m_reveal = new StyledButton(QStringLiteral("查看释义"), QuivButtonStyle{true, false}, box);
    m_reveal->setAccessibleName(m_reveal->text());
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { revealRecall(m_model); });
    buttonRow->addWidget(m_reveal);
    buttonRow->addWidget(
        new PageLabel(QStringLiteral("按空格 / 回车立即查看"), 11, QFont::Normal, [] { return Palette::muted(); }, box));
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);

    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Return),
                                    QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, keyScope ? keyScope : this);
        // WidgetWithChildrenShortcut limits the keys to focus on the scope or a widget inside it;
        // the default window-wide context would also take Return from fields elsewhere in the
        // window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this] { revealRecall(m_model); });
        m_keys.append(shortcut);
    }
    // A new mask is not on screen yet, so its keys stay off until showEvent().
    enableKeys(false);

    refresh();
}

// The keys are plain pointers owned by their scope, so a separate scope must not be destroyed
// before the mask. Deleting a key here also removes it from the scope's children, so it is not
// deleted twice.
RecallMask::~RecallMask()
{
    // The keys live in the scope, which may outlive the mask.
    qDeleteAll(m_keys);
}

void RecallMask::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    enableKeys(true);
}

void RecallMask::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    enableKeys(false);
}

void RecallMask::enableKeys(bool enabled)
{
    // The keys exist only while the mask is on screen.
    for (QShortcut *key : m_keys)
        key->setEnabled(enabled);
}

void RecallMask::takeFocus()
{
    m_reveal->setFocus(Qt::OtherFocusReason);
}

// Reads everything in one pass, so the title, badge and bar describe the same moment. The
// constructor calls it last because it needs all three widgets.
void RecallMask::refresh()
{
    const QString word = m_model.word();
    m_title->setPlainText(recallTitle(word, m_model.lookupCount(word)));
    const QString badge = recallBadge(m_model.recallReady());
    m_badge->setText(badge);
    m_badge->setAccessibleName(badge);
    m_bar->setProgress(m_model.recallProgress());
}
