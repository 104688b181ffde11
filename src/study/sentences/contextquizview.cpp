/*
 * Shows one round of the quiz and passes clicks and keys on to a ClozeQuizSession, which keeps the
 * round's state. The constructor builds the lasting frame once: header, status row, scroller,
 * footer and shortcuts. From then on control goes in a circle: a button or key calls the session,
 * the session emits changed, and refresh() reads it again and puts a new card or summary into the
 * scroller. Keyboard focus is part of this circle, because the shortcuts work while the focus is
 * inside the view.
 */
#include "study/sentences/contextquizview.h"

#include "model/appmodel.h"
#include "study/sentences/clozequestioncard.h"
#include "study/sentences/clozequizsummary.h"
#include "study/sentences/studywidgets.h"
#include "ui/kit/confirm.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The round's progress: an accent capsule over a washed one, 5 high.
class QuizProgressBar final : public QWidget
{
public:
    explicit QuizProgressBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    void setRatio(double ratio)
    {
        // The ratio is a share of 1, and the spoken name rounds it to a whole percent: 0.256 is
        // read out as 26%.
        m_ratio = ratio;
        setAccessibleName(QStringLiteral("进度 %1%").arg(qRound(ratio * 100)));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF bar(rect());
        painter.setBrush(Palette::wash());
        painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        // A ratio of 0.25 on a bar 400 wide fills 100. A negative ratio counts as 0, and at 0 the
        // washed bar stands alone.
        const qreal width = std::max(0.0, m_ratio * bar.width());
        if (width <= 0)
            return;
        painter.setBrush(Palette::accent());
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), width, bar.height()), bar.height() / 2, bar.height() / 2);
    }

private:
    double m_ratio = 0;
};

} // namespace

// The session is created before the widgets because the next button and the shortcuts connect to
// it. It is a child of the view, so the two end together.
ContextQuizView::ContextQuizView(AppModel &model, const J::Array &initialQuestions,
                                 const std::optional<J> &savedProgress, bool persistsProgress,
                                 ClozeQuizSession::Rebuild onRebuild, ClozeQuizSession::RebuildAll onRebuildFreshAll,
                                 std::function<void()> onExit, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_session(new ClozeQuizSession(model, initialQuestions, savedProgress, persistsProgress, std::move(onRebuild),
                                     std::move(onRebuildFreshAll), std::move(onExit), this)),
      m_confirm([this](const QString &title, const QString &message, const QString &action) {
          return confirm(title, message, action, this);
      })
{
    const QString title = QStringLiteral("例句填空 · 四选一自测");
    setWindowTitle(title);
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Closing here clears the model's sheet and so takes the host away too. Going back to the
    // host's list is a different path, the onExit callback given to the session.
    layout->addWidget(new DialogHeader(title, [&model] { model.setSheet(std::nullopt); }, this));

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    auto *status = new QVBoxLayout;
    status->setSpacing(7);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_title = new TintedLabel(QString(), 15, QFont::Bold, &Palette::ink, body);
    m_counts = new TintedLabel(QString(), 12, QFont::DemiBold, &Palette::muted, body);
    m_reset = new StyledButton(QStringLiteral("重置进度"), QuivButtonStyle{false, true}, body);
    m_reset->setToolTip(QStringLiteral("清除本地保存的例句自测进度，重新随机出题并从第 1 题开始"));
    connect(m_reset, &QAbstractButton::clicked, this, &ContextQuizView::askReset);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_counts);
    row->addWidget(m_reset);
    status->addLayout(row);
    m_progress = new QuizProgressBar(body);
    status->addWidget(m_progress);
    column->addLayout(status);

    m_scroller = verticalScroller(body);
    m_scroller->setAccessibleName(QStringLiteral("题目"));
    // The controls inside take the keyboard, not the area around them.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_scroller, 1);

    m_footer = new QWidget(body);
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    m_hint = new TintedLabel(QString(), 11.5, QFont::Normal, &Palette::muted, m_footer);
    m_next = new StyledButton(QString(), QuivButtonStyle{true, false}, m_footer);
    connect(m_next, &QAbstractButton::clicked, m_session, &ClozeQuizSession::goNext);
    footer->addWidget(m_hint);
    footer->addStretch(1);
    footer->addWidget(m_next);
    column->addWidget(m_footer);
    layout->addWidget(body, 1);

    // The keys choose by position, whatever the options' letters say.
    for (int i = 0; i < 4; ++i) {
        // Both keys of a position are appended together, so the list runs 1, A, 2, B, 3, C, 4, D.
        // refresh() relies on this order when it takes index / 2 as the position.
        for (const QKeySequence &key : {QKeySequence(Qt::Key_1 + i), QKeySequence(Qt::Key_A + i)}) {
            auto *shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, m_session, [this, i] { m_session->selectAt(i); });
            m_optionKeys.append(shortcut);
        }
    }
    // Return is the main key and Enter the one on the number pad; Qt tells them apart, so both are
    // listed.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Space)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_session, &ClozeQuizSession::goNext);
        m_nextKeys.append(shortcut);
    }

    connect(m_session, &ClozeQuizSession::changed, this, &ContextQuizView::refresh);
    connect(&Palette::instance(), &Palette::appearanceChanged, this, &ContextQuizView::refresh);
    // The first fill has to come last, since refresh() writes to the labels, footer and shortcut
    // lists made above.
    refresh();
}

ContextQuizView::~ContextQuizView() = default;

QAbstractButton *ContextQuizView::resetButton() const
{
    return m_reset;
}

QAbstractButton *ContextQuizView::nextButton() const
{
    return m_next;
}

void ContextQuizView::refresh()
{
    const ClozeQuizSession &s = *m_session;
    // The header declares these members as plain QLabel and QWidget. The casts here and below hold
    // because the constructor creates exactly these types, so the two places must change together.
    static_cast<TintedLabel *>(m_title)->setPlainText(s.title());
    static_cast<TintedLabel *>(m_counts)->setPlainText(s.counts());
    m_reset->setEnabled(s.canReset() && !s.rebuilding());
    static_cast<QuizProgressBar *>(m_progress)->setRatio(s.progressRatio());

    // Where the keyboard was, so the new content can take it over.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    QWidget *content = nullptr;
    // These buttons belong to the card about to be replaced. Emptying the list first keeps
    // focusAnswer() from reaching them when the new content has no options.
    m_optionButtons.clear();
    if (s.inSummary()) {
        content = new ClozeQuizSummary(*m_session);
    } else if (const std::optional<J> question = s.currentQuestion()) {
        auto *card = new ClozeQuestionCard(*m_session, *question);
        m_optionButtons = card->optionButtons();
        content = card;
    } else {
        // With neither a summary nor a question, an empty widget still gives the scroller and the
        // tab order below something to work on.
        content = new QWidget;
    }
    // Read before the content is swapped, since the swap can move the bar. If the new content is
    // shorter, the scroll bar limits the restored value to its own range.
    const int scroll = m_scroller->verticalScrollBar()->value();
    setScrollerContent(m_scroller, content);
    // The same question stays where it was scrolled to (its explanation opens below).
    m_scroller->verticalScrollBar()->setValue(scroll);

    m_footer->setVisible(!s.inSummary());
    static_cast<TintedLabel *>(m_hint)->setPlainText(s.footerHint());
    m_next->setText(s.nextTitle());
    m_next->setAccessibleName(s.nextTitle());
    m_next->setEnabled(s.answered() && !s.inSummary());

    const qsizetype optionCount = s.currentQuestion() ? (*s.currentQuestion())["options"].arrayValue().size() : 0;
    const bool answering = !s.inSummary() && !s.answered();
    // With three options, indexes 6 and 7 (the keys 4 and D) give position 3, which is not below
    // 3, so they stay off. After an answer the whole set is off.
    for (qsizetype i = 0; i < m_optionKeys.size(); ++i)
        m_optionKeys[i]->setEnabled(answering && i / 2 < optionCount);
    // These are on exactly when the option keys are off for an answered question. Before that,
    // Space and Return go through to the focused control.
    for (QShortcut *key : m_nextKeys)
        key->setEnabled(!s.inSummary() && s.answered());

    // Tab runs top to bottom: the reset button, the card's controls in the
    // order they stand, the next button.
    QWidget *previous = m_reset;
    for (QWidget *control : content->findChildren<QWidget *>()) {
        if (control->focusPolicy() & Qt::TabFocus) {
            setTabOrder(previous, control);
            previous = control;
        }
    }
    setTabOrder(previous, m_next);
    // Replacing the content can destroy the focused button and leave no focus at all, which would
    // silence the shortcuts. Focus that sits in another widget outside the quiz is left there.
    if (hadFocus || !QApplication::focusWidget())
        focusAnswer();
}

void ContextQuizView::focusAnswer()
{
    // In the summary neither branch applies, because the button list is empty, and the focus stays
    // where it is.
    if (m_session->answered() && !m_session->inSummary())
        m_next->setFocus(Qt::OtherFocusReason);
    else if (!m_optionButtons.isEmpty())
        m_optionButtons.first()->setFocus(Qt::OtherFocusReason);
}

void ContextQuizView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keys work while the keyboard is in the quiz: it takes it on showing.
    if (!isAncestorOf(QApplication::focusWidget()))
        focusAnswer();
}

void ContextQuizView::askReset()
{
    // While questions are being rebuilt a further reset is ignored, before the user is asked
    // anything.
    if (m_session->rebuilding())
        return;
    const QPointer<ContextQuizView> self(this);
    const bool reset = m_confirm(QStringLiteral("重置例句自测进度？"),
                                 QStringLiteral("将清除本地保存的例句自测进度，重新随机出题并从第 1 题开始。"),
                                 QStringLiteral("重置"));
    // The question runs a nested event loop, in which the quiz can close.
    if (self && reset)
        m_session->resetProgress();
}
