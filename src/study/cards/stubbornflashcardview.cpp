/*
 * Shows a FlashcardSession and turns clicks and keys into calls on it; the card state itself stays
 * in the session. Control runs in a circle: a gesture calls the session, the session emits
 * changed(), and refresh() reads the state again and sets the widgets from it. The card is not
 * inside the column's layout but lies over an empty slot, whose moves and resizes placeCard()
 * follows. Much of the rest keeps the keyboard focus on the view itself, so that Space turns the
 * card instead of pressing a button. Showing the view starts the session, and hiding it stops the
 * session.
 */
#include "study/cards/stubbornflashcardview.h"

#include "study/cards/cardfaces.h"
#include "study/cards/cardstack.h"
#include "study/cards/ratingarea.h"
#include "model/appmodel.h"
#include "ui/kit/confirm.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

StyledButton *kitButton(const QString &text, bool accent, bool compact, QWidget *parent)
{
    auto *button = new StyledButton(text, QuivButtonStyle{accent, compact}, parent);
    button->setAccessibleName(text);
    return button;
}

// The end of a group or of the list: a filled circle with a check mark.
class CheckCircle final : public QWidget
{
public:
    explicit CheckCircle(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(36, 36);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::deep());
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        Icons::paint(painter, QStringLiteral("checkmark"), QRectF(rect()).adjusted(10, 10, -10, -10), Palette::paper());
    }
};

} // namespace

// Wraps the engine bridge in the session's Request shape and delegates. The lambda holds core by
// reference, so the bridge has to outlive this view and its session.
StubbornFlashcardView::StubbornFlashcardView(CoreBridge &core, Scheduler &scheduler, const QStringList &words,
                                             Options options, QWidget *parent)
    : StubbornFlashcardView(
          [&core](const QString &method, J::Object params, quint64 timeout, CoreBridge::Reply done, CancelToken cancel) {
              core.request(method, std::move(params), timeout, std::move(done), std::move(cancel));
          },
          scheduler, words, std::move(options), parent)
{
}

// The order matters: build() reads the session's options, keyboardFocusOnly() looks for buttons
// that build() has made, and refresh() uses the Space shortcut that bindKeys() creates. The
// session is a child of the view and goes with it.
StubbornFlashcardView::StubbornFlashcardView(FlashcardSession::Request request, Scheduler &scheduler,
                                             const QStringList &words, Options options, QWidget *parent)
    : QWidget(parent), m_session(new FlashcardSession(std::move(request), scheduler, words, std::move(options), this))
{
    m_session->setReduceMotion(Palette::reduceMotion());
    m_session->confirmReset = [this] {
        return confirm(QStringLiteral("重置自测进度？"), QStringLiteral("将清除本地保存的自测进度，并从第 1 组重新开始。"),
                       QStringLiteral("重置"), this);
    };
    build();
    keyboardFocusOnly();
    bindKeys();
    connect(m_session, &FlashcardSession::changed, this, &StubbornFlashcardView::refresh);
    connect(m_session, &FlashcardSession::focusSpelling, this, [this] { m_stack->spellingFront()->focusField(); });
    connect(&Palette::instance(), &Palette::appearanceChanged, this, &StubbornFlashcardView::refresh);
    refresh();
}

StubbornFlashcardView::~StubbornFlashcardView() = default;

// Fills in the options that depend on the model. The callbacks hold the model through a QPointer
// and do nothing once it is gone; preferences is a plain pointer without that guard, so the model
// has to live as long as the session uses it.
void StubbornFlashcardView::bindToModel(Options &options, AppModel &model)
{
    QPointer<AppModel> target(&model);
    options.preferences = &model.preferences();
    options.onSpeak = [target](const QString &word, EnglishAccent accent) {
        if (target)
            target->speakWord(word, accent);
    };
    J::Object items;
    for (const J &item : model.contextSentences()) {
        // The key has to be trimmed and lower-cased, as Options asks. With two sentences for the
        // same word, say "Apple " and "apple", both keys are "apple" and the first one in the
        // model's order is kept; items with a blank word are left out.
        const QString key = item["word"].text().trimmed().toLower();
        if (!key.isEmpty() && !items.contains(key))
            items.insert(key, item);
    }
    options.contextItemsByWord = items;
    options.onContextReviewed = [target](const QString &id) {
        if (!target)
            return;
        target->core().request(QStringLiteral("contextSentences.review"), J::Object{{"id", id}}, 240,
                               [target](const J &, const std::optional<CoreFailure> &failure) {
                                   // Tested a second time because the reply comes later, when the
                                   // model may already be gone. The failure is passed on as it is,
                                   // empty on success, and the sentences are refreshed in both
                                   // cases.
                                   if (!target)
                                       return;
                                   target->reportStudyWriteFailure(failure);
                                   target->refreshContextSentences();
                               });
    };
    options.onMistakeChanged = [target] {
        if (target)
            target->refreshMistakeBook();
    };
}

// persistsProgress keeps its default of false, so a drill neither resumes nor keeps progress, and
// the footnote says that this run leaves the saved progress alone.
StubbornFlashcardView::Options StubbornFlashcardView::spellingDrill(AppModel &model, std::function<void()> close)
{
    Options options;
    options.title = QStringLiteral("拼写错题 · 默写抽测");
    bindToModel(options, model);
    options.startInSpellingMode = true;
    options.trackMistakes = true;
    options.close = std::move(close);
    return options;
}

// Builds the widgets once, from top to bottom: header, mode row, progress bar, a stack of two
// pages and the footnote. Texts that depend on the state are left empty here and filled by
// refresh().
void StubbornFlashcardView::build()
{
    setAccessibleName(m_session->options().title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = CardFaces::label(m_session->options().title, 22, QFont::DemiBold, Palette::ink(), this);
    m_title->setWordWrap(false);
    m_progressLine = CardFaces::label({}, 12, QFont::Normal, Palette::muted(), this);
    titles->addWidget(m_title);
    titles->addWidget(m_progressLine);
    header->addLayout(titles, 1);
    m_reset = kitButton(QStringLiteral("重置进度"), false, true, this);
    m_reset->setToolTip(QStringLiteral("清除本地保存的自测进度，从第 1 组重新开始"));
    StyledButton *back = kitButton(QStringLiteral("返回列表"), false, true, this);
    // The header button asks before it resets, since it can be pressed in the middle of a list;
    // the restart button on the end page passes false and skips the question.
    connect(m_reset, &QAbstractButton::clicked, m_session, [this] { m_session->resetProgress(true); });
    connect(back, &QAbstractButton::clicked, m_session, &FlashcardSession::close);
    header->addWidget(m_reset);
    header->addSpacing(8);
    header->addWidget(back);
    column->addLayout(header);

    auto *modes = new QHBoxLayout;
    modes->setSpacing(8);
    m_cardMode = kitButton(QStringLiteral("翻卡模式"), true, true, this);
    m_spellMode = kitButton(QStringLiteral("拼写默写"), false, true, this);
    connect(m_cardMode, &QAbstractButton::clicked, m_session, [this] { m_session->setSpellingMode(false); });
    connect(m_spellMode, &QAbstractButton::clicked, m_session, [this] { m_session->setSpellingMode(true); });
    modes->addWidget(m_cardMode);
    modes->addWidget(m_spellMode);
    modes->addStretch();
    // Without onSpeak neither the picker nor the speak button is made, which is why refresh()
    // tests both pointers before it uses them.
    if (m_session->options().onSpeak) {
        modes->addWidget(CardFaces::label(QStringLiteral("自动朗读"), 12, QFont::Normal, Palette::muted(), this));
        m_autoSpeak = new QuivPicker(QStringLiteral("自动朗读"),
                                     {{QStringLiteral("off"), QStringLiteral("关闭")},
                                      {QStringLiteral("en-GB"), QStringLiteral("英音")},
                                      {QStringLiteral("en-US"), QStringLiteral("美音")}},
                                     m_session->autoSpeak(), std::nullopt, 28, this);
        m_autoSpeak->setFixedWidth(82);
        m_autoSpeak->setAccessibleName(QStringLiteral("自动朗读"));
        connect(m_autoSpeak, &QuivPicker::selectionChanged, m_session, [this](const QVariant &value) {
            // A value the session already holds is not sent back, so a selection that refresh()
            // sets cannot run in a circle through setAutoSpeak() and changed().
            if (value.toString() != m_session->autoSpeak())
                m_session->setAutoSpeak(value.toString());
        });
        modes->addWidget(m_autoSpeak);
        m_speak = new StyledButton(QStringLiteral("朗读"), PillButtonStyle{true}, this);
        m_speak->setSymbol(QStringLiteral("speaker.wave.2"));
        m_speak->setAccessibleName(QStringLiteral("朗读"));
        connect(m_speak, &QAbstractButton::clicked, m_session, &FlashcardSession::speakCurrent);
        modes->addWidget(m_speak);
    }
    column->addLayout(modes);

    m_progress = new ProgressCapsule(this);
    column->addWidget(m_progress);

    m_area = new QStackedWidget(this);
    auto *cardPage = new QWidget(m_area);
    auto *cardColumn = new QVBoxLayout(cardPage);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(12);
    // The card's place in the column. The card itself lies over it as a
    // child of the whole view, so that in motion it can reach past its
    // place (placeCard()).
    m_cardSlot = new QWidget(cardPage);
    m_cardSlot->setMinimumHeight(300);
    // The filter is how the view learns that the layout has moved, resized, shown or hidden the
    // slot; without it the card would stay behind at its old place.
    m_cardSlot->installEventFilter(this);
    cardColumn->addWidget(m_cardSlot, 1);
    m_stack = new CardStack(*m_session, this);

    m_ratingArea = new RatingArea(cardPage);
    // The order from left to right is also that of the keys 1, 2 and 3 in bindKeys() and in the
    // footnote, so a change here has to be made there too.
    const std::array<std::tuple<QString, FlashcardRatingTone, FlashcardPractice::Answer>, 3> tones{{
        {QStringLiteral("认识"), FlashcardRatingTone::known, FlashcardPractice::Answer::known},
        {QStringLiteral("模糊"), FlashcardRatingTone::vague, FlashcardPractice::Answer::vague},
        {QStringLiteral("忘记"), FlashcardRatingTone::forgotten, FlashcardPractice::Answer::forgotten},
    }};
    for (const auto &[text, tone, rating] : tones) {
        // Made without a parent; addButton() puts it into the rating row, which then owns it.
        auto *button = new FlashcardRatingButton(text, tone);
        connect(button, &QAbstractButton::clicked, m_session, [this, rating = rating] { m_session->answer(rating); });
        m_ratingArea->addButton(button);
    }
    cardColumn->addWidget(m_ratingArea);
    // The order of adding fixes the page numbers refresh() uses: 0 is the card page, 1 the end
    // page.
    m_area->addWidget(cardPage);

    m_endView = new QWidget(m_area);
    auto *end = new QVBoxLayout(m_endView);
    end->setSpacing(13);
    end->addStretch();
    auto *check = new CheckCircle(m_endView);
    end->addWidget(check, 0, Qt::AlignHCenter);
    m_endTitle = CardFaces::label({}, 22, QFont::DemiBold, Palette::ink(), m_endView);
    m_endTitle->setAlignment(Qt::AlignCenter);
    end->addWidget(m_endTitle);
    auto *endButtons = new QHBoxLayout;
    endButtons->setSpacing(10);
    endButtons->addStretch();
    m_restart = kitButton(QStringLiteral("重新开始"), false, false, m_endView);
    m_next = kitButton(QStringLiteral("下一组"), true, false, m_endView);
    connect(m_restart, &QAbstractButton::clicked, m_session, [this] { m_session->resetProgress(false); });
    connect(m_next, &QAbstractButton::clicked, m_session, &FlashcardSession::nextGroup);
    endButtons->addWidget(m_restart);
    endButtons->addWidget(m_next);
    endButtons->addStretch();
    end->addLayout(endButtons);
    end->addStretch();
    m_area->addWidget(m_endView);
    column->addWidget(m_area, 1);

    m_footnote = CardFaces::label({}, 12, QFont::Normal, Palette::muted(), this);
    column->addWidget(m_footnote);
    // The card shares its parent with the header, the bars and the pages, so it has to be on top
    // of them to be seen over its slot and to cover its neighbours while it turns.
    m_stack->raise();
    noFocusRing(this);
}

// Turns StrongFocus, which is Tab and click, into Tab alone. A mouse click then leaves the focus
// where it was, and Space still turns the card afterwards. This looks at the buttons that exist at
// the time of the call, so a button created later has to be treated separately.
void StubbornFlashcardView::keyboardFocusOnly()
{
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (button->focusPolicy() == Qt::StrongFocus)
            button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }
}

bool StubbornFlashcardView::focusNextPrevChild(bool next)
{
    // A control going out of sight (a face while the card turns or swipes,
    // the card at a group's end) hands its focus on through here: the view
    // keeps it, so Space never lands on a button the learner did not choose.
    QWidget *focused = QApplication::focusWidget();
    // The view's own isVisible() is part of the test: when the whole view is being hidden, it does
    // not grab the focus but leaves it to Qt's usual search.
    if (focused && isVisible() && isAncestorOf(focused) && !focused->isVisible()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool StubbornFlashcardView::eventFilter(QObject *watched, QEvent *event)
{
    // A host switching its pages gives the focus to the first button it
    // finds; the view takes it back.
    if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(event)->reason() == Qt::OtherFocusReason) {
        if (auto *button = qobject_cast<QAbstractButton *>(watched); button && isAncestorOf(button)) {
            // Queued because the button is still in the middle of receiving the focus. By the time
            // this runs the button may have been deleted or have lost the focus again, so both are
            // checked. Focus reached by Tab carries another reason and stays on the button.
            QMetaObject::invokeMethod(
                this,
                [this, button = QPointer<QAbstractButton>(button)] {
                    if (button && button->hasFocus())
                        setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    if (watched == m_cardSlot && (event->type() == QEvent::Resize || event->type() == QEvent::Move
                                  || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeCard();
    return QWidget::eventFilter(watched, event);
}

// Example: a slot 360 high whose top is at 150 gives a card of 348; a fifth of it is 69.6, rounded
// up to 70 pixels of room above. With the top at 40 the room is cut to 40, since the card cannot
// be drawn beyond the view's upper edge.
void StubbornFlashcardView::placeCard()
{
    const QRect place(m_cardSlot->mapTo(this, QPoint(0, 0)), m_cardSlot->size());
    // Turned towards the viewer, the card's near edge grows by up to a
    // fifth of its height above and below (perspective 0.55); it may cover
    // the progress bar and the mode row then, and reach down to the
    // rating area, which the column keeps 12 pixels off.
    const int card = std::max(0, place.height() - 12);
    const int above = std::min(place.top(), int(std::ceil(card * 0.2)));
    m_stack->setPlace(place, above, 12);
    // The card is no child of the page, so the stack does not hide it along with the page; its
    // visibility is copied from the slot instead. isVisibleTo() gives the right answer even before
    // the view itself is shown.
    m_stack->setVisible(m_cardSlot->isVisibleTo(this));
}

void StubbornFlashcardView::bindKeys()
{
    const auto key = [this](const QKeySequence &sequence, std::function<void()> action) {
        auto *shortcut = new QShortcut(sequence, this);
        // The keys work while the focus is on the view or one of its descendants, and not from
        // elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        return shortcut;
    };
    using Answer = FlashcardPractice::Answer;
    // On the front in spelling mode Space does not turn the card, as that would show the answer.
    // refresh() also disables the shortcut then, so that the key is left for the text field.
    m_space = key(Qt::Key_Space, [this] {
        if (!m_session->spellingMode() || m_session->revealed())
            m_session->flip();
    });
    // 1 and 2 pick a micro-drill option on the front, rate on the back.
    const auto digit = [this](int index, Answer rating) {
        if (m_session->revealed()) {
            m_session->answer(rating);
        } else if (index < 2 && m_session->spellingMode() && m_session->microDrillPending()) {
            m_session->pickMicroOption(m_session->microChoices().value(index));
        }
    };
    key(Qt::Key_1, [digit] { digit(0, Answer::known); });
    key(Qt::Key_2, [digit] { digit(1, Answer::vague); });
    key(Qt::Key_3, [digit] { digit(2, Answer::forgotten); });
    key(Qt::Key_Right, [this] { m_session->answer(Answer::known); });
    key(Qt::Key_Down, [this] { m_session->answer(Answer::vague); });
    key(Qt::Key_Left, [this] { m_session->answer(Answer::forgotten); });
    key(Qt::Key_Escape, [this] { m_session->close(); });
}

// Sets the widgets from the session's present state and keeps no record of what changed, so it can
// be called at any time after build() and bindKeys(). A new piece of session state that the view
// shows has to be read here.
void StubbornFlashcardView::refresh()
{
    FlashcardSession &s = *m_session;
    const FlashcardPractice &practice = s.practice();
    // While a card turns or swipes, the reset and rating buttons are disabled, so that a click
    // cannot reach the session halfway through the movement.
    const bool busy = s.flipping() || s.swiping();
    m_progressLine->setText(s.progressLineText());
    m_reset->setEnabled(s.canReset() && !busy);
    m_cardMode->setButtonStyle(QuivButtonStyle{!s.spellingMode(), true});
    m_spellMode->setButtonStyle(QuivButtonStyle{s.spellingMode(), true});
    if (m_speak)
        m_speak->setEnabled(s.currentWord().has_value());
    if (m_autoSpeak && m_autoSpeak->selection().toString() != s.autoSpeak())
        m_autoSpeak->setSelection(s.autoSpeak());
    m_progress->setValue(s.groupProgress());

    // There is no current word at the end of a group as well as at the end of the list; the cursor
    // tells them apart. With 25 words, a stop at cursor 10 ends a group, and cursor 25 ends the
    // list.
    const bool listDone = practice.cursor >= practice.words.size();
    if (s.currentWord()) {
        // The page has to be switched before placeCard(), which takes the card's visibility from
        // the slot on that page.
        m_area->setCurrentIndex(0);
        placeCard();
        m_stack->refresh();
        m_ratingArea->setRevealed(s.revealed(), !s.reduceMotion());
        for (FlashcardRatingButton *button : m_ratingArea->buttons())
            button->setEnabled(!busy);
        m_ratingArea->setHintText(s.spellingMode()
                                      ? QStringLiteral("根据释义输入拼写，拼对自动翻面；没拼完点「核对拼写」获取提示")
                                      : QStringLiteral("先点击卡片翻面核对释义（空格键），再选择掌握程度"));
    } else {
        m_area->setCurrentIndex(1);
        placeCard();
        m_endTitle->setText(listDone ? QStringLiteral("全部练习完成") : QStringLiteral("本组已完成"));
        m_restart->setVisible(listDone);
        // One button serves both ends through nextGroup(), so its text has to say which it will
        // be; the accessible name is set along with it, or a screen reader would go on reading the
        // old one.
        m_next->setText(listDone ? QStringLiteral("完成") : QStringLiteral("下一组"));
        m_next->setAccessibleName(m_next->text());
    }
    // Whether progress is kept is asked first: a filtered run saves none, so a notice about a
    // failed save would make no sense there.
    m_footnote->setText(!s.options().persistsProgress
                            ? QStringLiteral("快捷键：空格翻卡 · 1 认识 · 2 模糊 · 3 忘记（当前为筛选结果自测，不覆盖全部自测进度）")
                        : s.progressNotSaved()
                            ? QStringLiteral("快捷键：空格翻卡 · 1 认识 · 2 模糊 · 3 忘记（自测进度未能保存到本地：本地资料暂时无法保存）")
                            : QStringLiteral("快捷键：空格翻卡 · 1 认识 · 2 模糊 · 3 忘记（自测进度自动保存到本地，可随时重置）"));
    m_space->setEnabled(s.currentWord() && (!s.spellingMode() || s.revealed()));
}

void StubbornFlashcardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Read again each time the view is shown, as the system setting may have changed since, and
    // before start(), so that the session begins with the right value. Restoring a minimised
    // window also comes through here, although hideEvent() made no stop() for it.
    m_session->setReduceMotion(Palette::reduceMotion());
    m_session->start();
    refresh();
}

void StubbornFlashcardView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising the window is not leaving it.
    if (!event->spontaneous())
        m_session->stop();
}
