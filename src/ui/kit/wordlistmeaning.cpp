/*
 * Shows a word's meaning in a cell: the local one if there is any, otherwise one requested online
 * while the cell is visible. The setters all pass through setFields(), which refreshes the cell
 * and then lets updateTask() keep, cancel or start a request. A finished request is stored in
 * m_attempt together with its word. Display, tooltip and the decision to ask again read it through
 * result(), so an answer both fills the cell and ends the asking.
 */
#include "ui/kit/wordlistmeaning.h"

#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <cmath>

namespace {

// Counted in heightForWidth() and again in paintEvent(); the two must agree or the last line is
// cut off.
constexpr int lineGap = 2;

// A missing or non-string meaning becomes an empty string, which display() treats as no meaning
// found.
QString meaningOf(const J &reply)
{
    const J &meaning = reply["meaning"];
    return meaning.isString() ? meaning.text() : QString();
}

// Lays `text` out wrapped to `width` (at word boundaries, anywhere when a
// word is too long) and returns its height; draws it when `painter` is given.
int wrapText(const QString &text, const QFont &font, int width, QPainter *painter = nullptr)
{
    QString laidOut = text;
    // QTextLayout lays out a single paragraph and breaks lines at the Unicode line separator, not
    // at a newline.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF(0, 0));
    // Rounded up, so a fractional last line still fits in the whole pixels a widget gets.
    return int(std::ceil(y));
}

} // namespace

WordListMeaning::WordListMeaning(CoreBridge &core, QWidget *parent)
    : WordListMeaning(Request{}, parent)
{
    // The bridge may be destroyed before the cell. The guarded pointer then turns a request into
    // nothing, and no reply follows.
    QPointer<CoreBridge> bridge(&core);
    m_request = [bridge](const QString &method, J::Object params, quint64 timeout, CoreBridge::Reply done,
                         CancelToken cancel) {
        if (bridge)
            bridge->request(method, std::move(params), timeout, std::move(done), std::move(cancel));
    };
}

WordListMeaning::WordListMeaning(Request request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Palette::watch(this);
    refresh();
}

WordListMeaning::~WordListMeaning()
{
    stopTask();
}

void WordListMeaning::setFields(Fields fields)
{
    m_fields = std::move(fields);
    refresh();
    updateTask();
}

void WordListMeaning::setWord(const QString &word)
{
    // Works on a copy of all fields so that setFields() stays the one place where a change takes
    // effect; the other single-field setters do the same.
    Fields fields = m_fields;
    fields.word = word;
    setFields(std::move(fields));
}

void WordListMeaning::setLocal(std::optional<QString> local)
{
    Fields fields = m_fields;
    fields.local = std::move(local);
    setFields(std::move(fields));
}

void WordListMeaning::setConcealed(bool concealed)
{
    Fields fields = m_fields;
    fields.concealed = concealed;
    setFields(std::move(fields));
}

void WordListMeaning::setLineByLine(bool lineByLine)
{
    Fields fields = m_fields;
    fields.lineByLine = lineByLine;
    setFields(std::move(fields));
}

void WordListMeaning::setFontSize(std::optional<double> fontSize)
{
    Fields fields = m_fields;
    fields.fontSize = fontSize;
    setFields(std::move(fields));
}

std::optional<J> WordListMeaning::result() const
{
    // No value means this word has not been answered; a null J inside means it was tried and
    // failed. An answer for another word is ignored but kept: after going from A to B and back to
    // A before B is answered, A's result counts again without a new request.
    if (m_attempt && m_attempt->word == m_fields.word)
        return m_attempt->result;
    return std::nullopt;
}

QString WordListMeaning::display() const
{
    // The order matters: concealment hides everything, an unset local meaning is still being read,
    // and only an empty one lets the online result through.
    if (m_fields.concealed)
        return QStringLiteral("点击查看释义");
    if (!m_fields.local)
        return QStringLiteral("正在读取…");
    if (!m_fields.local->isEmpty())
        return *m_fields.local;
    const auto reply = result();
    if (!reply)
        return QStringLiteral("正在联网补查…");
    const QString meaning = meaningOf(*reply);
    return meaning.isEmpty() ? QStringLiteral("暂无释义") : meaning;
}

QString WordListMeaning::tooltip() const
{
    const QString shown = display();
    const auto reply = result();
    // The source lines are added only when the text shown comes from the online reply; in the
    // other cases the tooltip is the displayed text alone.
    if (m_fields.concealed || !m_fields.local || !m_fields.local->isEmpty() || !reply || !reply->isObject()
        || meaningOf(*reply).isEmpty())
        return shown;
    QStringList parts{shown};
    for (const char *key : {"sourceLabel", "sourceAttribution"}) {
        const J &value = (*reply)[key];
        if (value.isString() && !value.text().isEmpty())
            parts.append(value.text());
    }
    return parts.join(QLatin1Char('\n'));
}

QColor WordListMeaning::textColor() const
{
    return m_fields.concealed ? Palette::muted() : Palette::ink();
}

QFont WordListMeaning::textFont() const
{
    const double size = m_fields.fontSize ? *m_fields.fontSize : (m_fields.lineByLine ? 13.0 : 12.0);
    QFont font = QApplication::font();
    // Pixel sizes are whole and must be above zero: 12.6 becomes 13, and 0 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

void WordListMeaning::refresh()
{
    setToolTip(plainToolTip(tooltip()));
    setAccessibleName(display());
    // The height depends on the text and font, so the layout has to ask again, not just repaint.
    updateGeometry();
    update();
}

std::optional<QString> WordListMeaning::taskIdentifier() const
{
    // A failed attempt counts as a result too, so a failure does not lead straight to another
    // request for the same word.
    if (m_fields.local && m_fields.local->isEmpty() && !m_fields.concealed && !result())
        return m_fields.word;
    return std::nullopt;
}

// A run is tied to the identifier and to the cell being on screen: a new
// identifier cancels the old run and starts another; leaving the screen
// cancels it.
void WordListMeaning::updateTask()
{
    const auto id = taskIdentifier();
    // The flag is needed beside the identifier: being bound with nothing to ask and not being
    // bound at all would otherwise both look like an empty m_taskId.
    if (m_taskBound && id == m_taskId)
        return;
    stopTask();
    if (!isVisible())
        return;
    m_taskBound = true;
    m_taskId = id;
    runTask();
}

void WordListMeaning::stopTask()
{
    m_taskBound = false;
    m_asking = false;
    // Makes the run number held by an outstanding reply stale, so the reply is dropped even if it
    // arrives after the cancellation.
    ++m_run;
    const CancelToken token = std::exchange(m_token, CancelToken{});
    token.cancel();
}

void WordListMeaning::runTask()
{
    if (!m_taskId || !m_request)
        return;

    const QString word = *m_taskId;
    const quint64 run = m_run;
    // The token and flag are in place before the request goes out, so a reply delivered during the
    // call itself finds the state it expects.
    m_token = CancelToken::create();
    m_asking = true;
    QPointer<WordListMeaning> self(this);
    const CancelToken token = m_token;
    m_request(QStringLiteral("dictionary.online"), J::Object{{QStringLiteral("word"), J(word)}},
              requestTimeoutSeconds,
              [self, run, word, token](const J &reply, const std::optional<CoreFailure> &failure) {
                  // `self` is tested first because the cell may be gone; the other two checks drop
                  // replies to a cancelled or superseded run.
                  if (!self || token.isCancelled() || self->m_run != run)
                      return;
                  self->m_asking = false;
                  self->m_token = CancelToken{};
                  // Stored before refresh() and updateTask(): the first then shows the result, and
                  // the second finds nothing left to ask for this word.
                  self->m_attempt = Attempt{word, failure ? J() : reply};
                  const QString meaning = failure || !reply.isObject() ? QString() : meaningOf(reply);
                  self->refresh();
                  self->updateTask();
                  // Comes last, with the meaning in a local copy, because the callback is outside
                  // code and may change this cell's fields. The guarded pointer is tested again
                  // before use.
                  if (!meaning.isEmpty() && self->onResolved)
                      self->onResolved(meaning);
              },
              token);
}

void WordListMeaning::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTask();
}

void WordListMeaning::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops directly, since updateTask() would return early on an unchanged identifier and leave
    // the request running. Showing the cell again starts a new one if there is still no result.
    stopTask();
}

int WordListMeaning::heightForWidth(int width) const
{
    const QFont font = textFont();
    const QString text = display();
    if (m_fields.lineByLine) {
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        return lines * QFontMetrics(font).height() + (lines - 1) * lineGap;
    }
    return wrapText(text, font, width);
}

QSize WordListMeaning::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    int width = 0;
    // The preferred width is that of the longest line unwrapped; the height is then worked out for
    // that width.
    for (const QString &line : display().split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    return {width, heightForWidth(width)};
}

QSize WordListMeaning::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the cell, whose text then wraps or is elided.
    return {0, QFontMetrics(textFont()).height()};
}

void WordListMeaning::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(textColor());
    painter.setFont(textFont());
    const QString text = display();
    if (m_fields.lineByLine) {
        const QFontMetrics metrics(painter.font());
        int y = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            painter.drawText(QRect(0, y, width(), metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             metrics.elidedText(line, Qt::ElideRight, width()));
            y += metrics.height() + lineGap;
        }
        return;
    }
    // The same routine measures in heightForWidth() and draws here, so both break the lines at the
    // same places for a given width.
    wrapText(text, painter.font(), width(), &painter);
}
