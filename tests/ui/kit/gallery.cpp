// quivera_gallery <folder>: draws every control of the UI kit in each of its
// states, in the light and the dark appearance, and saves one PNG per sheet
// ("buttons-light.png", "buttons-dark.png", …), so the kit can be looked at
// without running the application.
#include "engine/corebridge.h"
#include "ui/kit/card.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/dropdownlist.h"
#include "ui/kit/icons.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/owlimage.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/wordlistmeaning.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextStream>

#include <functional>

namespace {

// A page in the canvas colour that holds the controls being shown.
class Sheet final : public QWidget
{
public:
    Sheet()
    {
        // Tells Qt not to clear the background before painting, which obliges paintEvent() to
        // cover every pixel of the sheet.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(24, 20, 24, 24);
        m_grid->setHorizontalSpacing(22);
        m_grid->setVerticalSpacing(16);
    }

    QGridLayout *grid() const { return m_grid; }

    // Makes a small muted label owned by the sheet. It is not placed anywhere yet: the caller adds
    // it to the grid. The muted colour is read once here, so the appearance must be set before a
    // sheet is built.
    QLabel *caption(const QString &text)
    {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(11);
        label->setFont(font);
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, Palette::muted());
        label->setPalette(colours);
        return label;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Fills the full rectangle, not just the exposed part, to keep the promise made by
        // WA_OpaquePaintEvent.
        painter.fillRect(rect(), Palette::canvas());
    }

private:
    // Installed as the sheet's layout in the constructor, so Qt deletes it together with the
    // sheet.
    QGridLayout *m_grid;
};

// Puts a widget into its hovered look without a real pointer, by sending it an enter event at its
// centre. The centre comes from the current size and position, so call this once the layout has
// placed the widget. sendEvent() delivers before it returns, which is why the event can live on
// the stack.
void hover(QWidget *widget)
{
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    QEnterEvent enter(inside, inside, widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(widget, &enter);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// Lets animations run to their end.
void settle()
{
    // Runs on the clock rather than until the queue is empty, because a running animation may have
    // nothing queued between two ticks. The 600 ms must stay longer than the longest animation to
    // be shown, or the picture catches it half way.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The looks a button can be drawn in. Disabled and hovered together is a case of its own, to show
// what the pointer does to a button that cannot be used.
enum class ButtonState { Normal, Hovered, Pressed, Disabled, DisabledHovered };

// The order here is the order of the columns on the buttons sheet, and the texts are their
// headings.
const QList<std::pair<ButtonState, QString>> buttonStates = {
    {ButtonState::Normal, QStringLiteral("normal")},
    {ButtonState::Hovered, QStringLiteral("hovered")},
    {ButtonState::Pressed, QStringLiteral("pressed")},
    {ButtonState::Disabled, QStringLiteral("disabled")},
    {ButtonState::DisabledHovered, QStringLiteral("disabled, hovered")},
};

// A button and the look it is to get once the sheet is on screen. The pointer does not own the
// button; the sheet does, and it outlives the list of actions in render().
struct PendingState
{
    StyledButton *button;
    ButtonState state;
};

// Brings a button into one state through the events and setters a live window would use. It runs
// after the sheet is shown, because hover() needs the final geometry.
void applyState(const PendingState &pending)
{
    StyledButton *button = pending.button;
    // Starts from a button without hover, whatever events showing the window may have caused.
    leave(button);
    switch (pending.state) {
    case ButtonState::Normal:
        // The leave event above has already done all that is needed.
        break;
    case ButtonState::Hovered:
        hover(button);
        break;
    case ButtonState::Pressed:
        // A real press happens under the pointer, so the button is hovered first. setDown()
        // changes only the look and does not emit pressed() or clicked().
        hover(button);
        button->setDown(true);
        break;
    case ButtonState::Disabled:
        button->setEnabled(false);
        break;
    case ButtonState::DisabledHovered:
        // Disabled first, so that the enter event reaches a button that is already disabled.
        button->setEnabled(false);
        hover(button);
        break;
    }
}

using SheetBuilder = std::function<void(Sheet &sheet, QList<std::function<void()>> &afterShow)>;

// Lays out a table with one row per style and one column per state. Row 0 and column 0 hold the
// captions, so the button for style 2 in state 3 stands at row 3, column 4. Ten styles in five
// states make fifty buttons.
void buildButtons(Sheet &sheet, QList<std::function<void()>> &afterShow)
{
    const QList<std::pair<QString, ButtonStyle>> styles = {
        {QStringLiteral("QuivButtonStyle"), QuivButtonStyle{false, false}},
        {QStringLiteral("QuivButtonStyle compact"), QuivButtonStyle{false, true}},
        {QStringLiteral("QuivButtonStyle accent"), QuivButtonStyle{true, false}},
        {QStringLiteral("QuivButtonStyle accent compact"), QuivButtonStyle{true, true}},
        {QStringLiteral("PillButtonStyle"), PillButtonStyle{false}},
        {QStringLiteral("PillButtonStyle compact"), PillButtonStyle{true}},
        {QStringLiteral("LookupButtonStyle primary"), LookupButtonStyle{true, false, false, {}}},
        {QStringLiteral("LookupButtonStyle secondary"), LookupButtonStyle{false, false, false, {}}},
        {QStringLiteral("LookupButtonStyle small, fixed 110"), LookupButtonStyle{false, true, false, 110}},
        {QStringLiteral("LookupButtonStyle primary small, fixed 110"), LookupButtonStyle{true, true, false, 110}},
    };
    QGridLayout *grid = sheet.grid();
    for (int column = 0; column < buttonStates.size(); ++column)
        grid->addWidget(sheet.caption(buttonStates[column].second), 0, column + 1);
    for (int row = 0; row < styles.size(); ++row) {
        grid->addWidget(sheet.caption(styles[row].first), row + 1, 0);
        for (int column = 0; column < buttonStates.size(); ++column) {
            auto *button = new StyledButton(QStringLiteral("查询 Look up"), styles[row].second, &sheet);
            // Picked by position in `styles`: 1 is the compact QuivButtonStyle and 5 the compact
            // PillButtonStyle. A style inserted before them moves the symbol to another row.
            if (row == 1 || row == 5)
                button->setSymbol(QStringLiteral("magnifyingglass"));
            // The alignment keeps each button at its own width instead of stretching it over the
            // cell, so the fixed widths of 110 can be compared with the others.
            grid->addWidget(button, row + 1, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
            // Captures by value, since the loop variables are gone by the time render() runs the
            // action.
            afterShow << [pending = PendingState{button, buttonStates[column].first}] { applyState(pending); };
        }
    }
}

void buildSidebarRows(Sheet &sheet, QList<std::function<void()>> &afterShow)
{
    // Each entry is the text to append, whether the row is selected, and the state to put it in.
    // Selection belongs to the style and is fixed when the button is made, while the state is
    // applied after showing.
    const QList<std::tuple<QString, bool, ButtonState>> rows = {
        {QStringLiteral("row"), false, ButtonState::Normal},
        {QStringLiteral("row, hovered"), false, ButtonState::Hovered},
        {QStringLiteral("row, pressed"), false, ButtonState::Pressed},
        {QStringLiteral("selected"), true, ButtonState::Normal},
        {QStringLiteral("selected, hovered"), true, ButtonState::Hovered},
    };
    auto *panel = new QWidget(&sheet);
    // A plain child widget paints no background unless told to; with this it fills itself with the
    // Window colour set below, so the rows stand on the sidebar colour and not on the canvas.
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, Palette::sidebar());
    panel->setPalette(colours);
    panel->setFixedWidth(240);
    auto *list = new QVBoxLayout(panel);
    list->setContentsMargins(8, 8, 8, 8);
    list->setSpacing(2);
    for (const auto &[name, selected, state] : rows) {
        auto *button = new StyledButton(QStringLiteral("serendipity — ") + name, SidebarRowStyle{selected}, panel);
        QFont font = button->font();
        font.setPixelSize(13);
        button->setFont(font);
        list->addWidget(button);
        afterShow << [pending = PendingState{button, state}] { applyState(pending); };
    }
    sheet.grid()->addWidget(sheet.caption(QStringLiteral("SidebarRowStyle")), 0, 0);
    sheet.grid()->addWidget(panel, 1, 0);
}

// Shows the input frames, the bare control surface and the icons. Nothing here needs a pointer or
// a press, so the list of later actions goes unused.
void buildSurfaces(Sheet &sheet, QList<std::function<void()>> &)
{
    QGridLayout *grid = sheet.grid();
    auto addRow = [&](const QString &caption, QWidget *control) {
        // Read once, before the caption is added, because adding it raises rowCount() and the
        // control would land one row lower. An empty grid already reports one row, so the first
        // pair goes into row 1, the next into row 2.
        const int row = grid->rowCount();
        grid->addWidget(sheet.caption(caption), row, 0);
        grid->addWidget(control, row, 1);
    };

    auto *filled = new QLineEdit(QStringLiteral("serendipity"), &sheet);
    inputFrame(filled, 30);
    filled->setFixedWidth(240);
    addRow(QStringLiteral("inputFrame(30), text"), filled);

    auto *empty = new QLineEdit(&sheet);
    empty->setPlaceholderText(QStringLiteral("输入单词或中文"));
    inputFrame(empty, 34);
    empty->setFixedWidth(240);
    addRow(QStringLiteral("inputFrame(34), placeholder"), empty);

    auto *secret = new QLineEdit(QStringLiteral("secret"), &sheet);
    // Set so that the picture shows the masking characters inside the frame instead of the text.
    secret->setEchoMode(QLineEdit::Password);
    inputFrame(secret, 30);
    secret->setFixedWidth(240);
    addRow(QStringLiteral("inputFrame(30), password"), secret);

    // A search field with a leading magnifier on the bare surface.
    auto *search = new QWidget(&sheet);
    search->setFixedSize(240, 30);
    controlSurface(search);
    auto *row = new QHBoxLayout(search);
    row->setContentsMargins(9, 0, 8, 0);
    row->setSpacing(6);
    auto *magnifier = new QLabel(search);
    magnifier->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), QSize(13, 13), Palette::muted(),
                                       search->devicePixelRatioF()));
    auto *field = new QLineEdit(search);
    // Without its own frame and with a transparent base, the field lets the surface of `search`
    // show through, so the magnifier and the text appear to share one box.
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("搜索"));
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::ink());
    colours.setColor(QPalette::PlaceholderText, Palette::muted());
    field->setPalette(colours);
    noFocusRing(field);
    row->addWidget(magnifier);
    // The stretch factor gives the field all the width that the magnifier, margins and spacing
    // leave.
    row->addWidget(field, 1);
    addRow(QStringLiteral("controlSurface(), search"), search);

    auto *icons = new QWidget(&sheet);
    auto *iconRow = new QHBoxLayout(icons);
    iconRow->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : {QStringLiteral("chevron.down"), QStringLiteral("checkmark"), QStringLiteral("xmark"),
                                QStringLiteral("magnifyingglass"), QStringLiteral("book.closed.fill")}) {
        auto *icon = new QLabel(icons);
        icon->setPixmap(Icons::pixmap(name, QSize(20, 20), Palette::deep(), icons->devicePixelRatioF()));
        icon->setToolTip(name);
        iconRow->addWidget(icon);
    }
    // Takes up the spare width, so the icons stay together at the left.
    iconRow->addStretch(1);
    addRow(QStringLiteral("Icons in deep"), icons);
}

// Shows dialog headers, cards and the owl image. Rows are numbered by hand from 0 to 4 here, so a
// new panel needs the next free number; reusing one would put two widgets into the same cell.
void buildPanels(Sheet &sheet, QList<std::function<void()>> &afterShow)
{
    QGridLayout *grid = sheet.grid();
    // The callback is empty because nothing on this sheet is ever closed.
    auto *header = new DialogHeader(QStringLiteral("查词历史"), [] {}, &sheet);
    header->setFixedWidth(420);
    grid->addWidget(sheet.caption(QStringLiteral("DialogHeader")), 0, 0);
    grid->addWidget(header, 0, 1);

    auto *hoveredHeader = new DialogHeader(QStringLiteral("单词本 (close hovered)"), [] {}, &sheet);
    hoveredHeader->setFixedWidth(420);
    grid->addWidget(sheet.caption(QStringLiteral("DialogHeader, hovered close")), 1, 0);
    grid->addWidget(hoveredHeader, 1, 1);
    // The pointer goes over the close button, not over the header as a whole.
    afterShow << [hoveredHeader] { hover(hoveredHeader->closeButton()); };

    auto *card = new Card(16, &sheet);
    auto *text = new QLabel(QStringLiteral("n. 意外发现珍奇事物的本领；机缘凑巧"), card);
    text->setTextFormat(Qt::PlainText);
    QPalette colours = text->palette();
    colours.setColor(QPalette::WindowText, Palette::ink());
    text->setPalette(colours);
    card->addContent(text);
    card->setFixedWidth(420);
    grid->addWidget(sheet.caption(QStringLiteral("Card(16)")), 2, 0);
    grid->addWidget(card, 2, 1);

    auto *bare = new Card(0, &sheet);
    // Paints nothing of its own, so only the card is seen; its fixed 40 pixels of height give the
    // card some content to lay out around.
    auto *filler = new QWidget(bare);
    filler->setFixedSize(120, 40);
    bare->addContent(filler);
    bare->setFixedWidth(420);
    grid->addWidget(sheet.caption(QStringLiteral("Card(0)")), 3, 0);
    grid->addWidget(bare, 3, 1);

    QImage logo(64, 40, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        // The block ends the painter before the image is copied into the loop below, so the copy
        // holds the finished drawing.
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Palette::accent());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(12, 0, 40, 40));
    }
    auto *owls = new QWidget(&sheet);
    auto *owlRow = new QHBoxLayout(owls);
    owlRow->setContentsMargins(0, 0, 0, 0);
    // The empty optional stands for having no logo, which brings up the fallback picture.
    for (auto image : {std::optional<QImage>(logo), std::optional<QImage>()}) {
        auto *owl = new OwlImage(image, owls);
        owl->setFixedSize(28, 28);
        owlRow->addWidget(owl);
    }
    owlRow->addStretch(1);
    grid->addWidget(sheet.caption(QStringLiteral("OwlImage: a logo, the fallback")), 4, 0);
    grid->addWidget(owls, 4, 1);
}

// Options shared by the pickers, each a value to select by and the title to show. "gre" is absent
// on purpose of the no-match pickers, so adding it here would change what they show.
DropdownOptionList sampleOptions()
{
    return {{QStringLiteral("cet4"), QStringLiteral("四级")},
            {QStringLiteral("cet6"), QStringLiteral("六级")},
            {QStringLiteral("kaoyan"), QStringLiteral("考研")},
            {QStringLiteral("ielts"), QStringLiteral("雅思")},
            {QStringLiteral("toefl"), QStringLiteral("托福")}};
}

// Shows the picker closed in its various conditions and then once opened. The opened one has to
// stay the last control, because its list hangs down into the space reserved at the end.
void buildPickers(Sheet &sheet, QList<std::function<void()>> &afterShow)
{
    QGridLayout *grid = sheet.grid();
    auto addRow = [&](const QString &caption, QWidget *control) {
        const int row = grid->rowCount();
        grid->addWidget(sheet.caption(caption), row, 0);
        // Aligned left so that a picker keeps its own width instead of filling the column.
        grid->addWidget(control, row, 1, Qt::AlignLeft);
    };
    const QString exam = QStringLiteral("考试");
    addRow(QStringLiteral("QuivPicker, selected"),
           new QuivPicker(exam, sampleOptions(), QStringLiteral("cet6"), std::nullopt, 30, &sheet));
    auto *hovered = new QuivPicker(exam, sampleOptions(), QStringLiteral("cet6"), std::nullopt, 30, &sheet);
    addRow(QStringLiteral("QuivPicker, hovered"), hovered);
    afterShow << [hovered] { hover(hovered); };
    // The value "gre" is not among the options, so nothing is selected. This picker has a
    // placeholder to fall back on; the next one passes none and falls back on its title.
    addRow(QStringLiteral("QuivPicker, no match, placeholder"),
           new QuivPicker(exam, sampleOptions(), QStringLiteral("gre"), QStringLiteral("请选择"), 30, &sheet));
    addRow(QStringLiteral("QuivPicker, no match, title"),
           new QuivPicker(exam, sampleOptions(), QStringLiteral("gre"), std::nullopt, 30, &sheet));
    addRow(QStringLiteral("QuivPicker, no options"), new QuivPicker(exam, {}, QVariant(), std::nullopt, 30, &sheet));
    auto *disabled = new QuivPicker(exam, sampleOptions(), QStringLiteral("cet4"), std::nullopt, 30, &sheet);
    disabled->setEnabled(false);
    addRow(QStringLiteral("QuivPicker, disabled"), disabled);

    // Opened, with the keyboard highlight one below the selection; the
    // popover is its own window, drawn into the picture by render().
    auto *open = new QuivPicker(exam, sampleOptions(), QStringLiteral("kaoyan"), std::nullopt, 30, &sheet);
    open->setFixedWidth(110);
    addRow(QStringLiteral("QuivPicker, open, 考研 selected,\nhighlight moved down"), open);
    // Opened only after the sheet is shown, when the picker has its final place for the popover to
    // hang from. The list is fetched after expanding and may be null, in which case the sheet is
    // still drawn, just without the moved highlight.
    afterShow << [open] {
        open->setExpanded(true);
        if (DropdownList *list = open->dropdown()->list())
            list->moveHighlight(DropdownList::Direction::Down);
    };
    // An empty widget that makes the sheet tall enough for the open list, with 8 pixels to spare.
    // render() paints popovers into a picture of the sheet's size, so whatever hangs below its
    // edge would be cut off.
    auto *room = new QWidget(&sheet);
    room->setFixedHeight(DropdownList::listHeight(int(sampleOptions().size())) + 8);
    grid->addWidget(room, grid->rowCount(), 1);
}

// Shows linked text, the wrapping row of word parts and the meaning cells of a word list, each at
// a width of 420 so that line breaks can be compared between them.
void buildText(Sheet &sheet, QList<std::function<void()>> &)
{
    QGridLayout *grid = sheet.grid();
    auto addRow = [&](const QString &caption, QWidget *control) {
        const int row = grid->rowCount();
        // Aligned to the top, so the caption stands beside the first line of a text that runs over
        // several.
        grid->addWidget(sheet.caption(caption), row, 0, Qt::AlignTop);
        grid->addWidget(control, row, 1);
    };
    // Takes the fields by value, so each caller's set is copied and the copy is moved into the
    // widget.
    auto addLinked = [&](const QString &caption, LinkedText::Fields fields) {
        auto *text = new LinkedText(std::move(fields), &sheet);
        text->setFixedWidth(420);
        addRow(caption, text);
    };

    LinkedText::Fields definition;
    // Holds a line break, two languages and a piece of markup. The tags should be seen in the
    // picture as typed; bold words in their place would mean that the text was read as HTML.
    definition.text = QStringLiteral("n. the faculty of making fortunate discoveries by accident\nadj. 偶然的，意外发现的 <b>not bold</b>");
    definition.highlights = {QStringLiteral("discoveries")};
    definition.chineseHighlights = {QStringLiteral("意外")};
    definition.highlightPartOfSpeech = true;
    addLinked(QStringLiteral("LinkedText"), definition);

    LinkedText::Fields example;
    // The hyphenated word and the loose "re-" are there to show where links begin and end around a
    // hyphen.
    example.text = QStringLiteral("It was pure serendipity that we met, a well-known re- word.");
    example.accentLinks = true;
    addLinked(QStringLiteral("LinkedText, accent links"), example);

    LinkedText::Fields allowed;
    allowed.text = QStringLiteral("Serendipity: it was pure luck that we met.");
    allowed.accentLinks = true;
    // Only these two words are listed, so the others show how text looks when it is not an allowed
    // link.
    allowed.allowedLinks = QSet<QString>{QStringLiteral("luck"), QStringLiteral("met")};
    // Written in lower case while the text begins with a capital, so the picture also shows how
    // letter case is treated.
    allowed.boldWord = QStringLiteral("serendipity");
    addLinked(QStringLiteral("LinkedText, allowed links, bold word"), allowed);

    auto *chips = new QWidget(&sheet);
    chips->setFixedWidth(420);
    auto *flow = new MorphemeFlowLayout(MorphemeFlowLayout::Params{6, 6, true, 80}, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &part : {QStringLiteral("ser-"), QStringLiteral("en"), QStringLiteral("dip"),
                                QStringLiteral("-ity"), QStringLiteral("prefix 前缀"), QStringLiteral("root 词根"),
                                QStringLiteral("suffix 后缀")})
        flow->addWidget(new StyledButton(part, PillButtonStyle{true}, chips));
    // Must be added after all the chips, since the sheet shows how the layout stretches its last
    // item.
    auto *last = new QLineEdit(chips);
    last->setPlaceholderText(QStringLiteral("stretched last item"));
    inputFrame(last, 27);
    flow->addWidget(last);
    addRow(QStringLiteral("MorphemeFlowLayout"), chips);

    // Takes a request and never answers. The cells can therefore be drawn without an engine, and
    // one that asks for a meaning stays in its waiting look however long settle() runs.
    auto silent = [](const QString &, J::Object, quint64, CoreBridge::Reply, CancelToken) {};
    auto addMeaning = [&](const QString &caption, WordListMeaning::Fields fields) {
        // The cell gets its own copy of `silent`, so it does not depend on this function's locals
        // after the sheet is built.
        auto *cell = new WordListMeaning(WordListMeaning::Request(silent), &sheet);
        cell->setFields(std::move(fields));
        cell->setFixedWidth(420);
        addRow(caption, cell);
    };
    addMeaning(QStringLiteral("WordListMeaning"),
               {QStringLiteral("serendipity"), QStringLiteral("n. 意外发现珍奇事物的本领"), false, false, {}});
    // Same word and meaning as above with only the first flag changed, so any difference in the
    // picture comes from concealing.
    addMeaning(QStringLiteral("WordListMeaning, concealed"),
               {QStringLiteral("serendipity"), QStringLiteral("n. 意外发现珍奇事物的本领"), true, false, {}});
    addMeaning(QStringLiteral("WordListMeaning, line by line"),
               {QStringLiteral("serendipity"), QStringLiteral("n. 意外发现珍奇事物的本领\nn. 机缘凑巧"), false, true, {}});
    // The meaning is left empty, which is what makes the cell ask; with a meaning given it would
    // look like the first one.
    addMeaning(QStringLiteral("WordListMeaning, asking online"),
               {QStringLiteral("zyzzyva"), QString(), false, false, {}});
}

// Draws one sheet in one appearance and saves it. The order matters: set the appearance, build,
// show, let the layout settle, apply the states, let their animations finish, and only then take
// the picture. Returns false when the file cannot be written.
bool render(const QString &folder, const QString &name, Appearance appearance, const SheetBuilder &build)
{
    // Comes before build(), because the builders copy colours out of Palette into the widgets; set
    // later, the sheet would mix both appearances.
    Palette::setAppearanceOverride(appearance);
    Sheet sheet;
    // Filled by the builder and run below. Its actions point to widgets of `sheet`, so it is
    // declared after the sheet and goes away before it.
    QList<std::function<void()>> afterShow;
    build(sheet, afterShow);
    // Gives the window the size its layout asks for, so the picture fits the controls.
    sheet.adjustSize();
    sheet.show();
    // The first wait lets the window be laid out, so that the hover positions are right; the
    // second, after the states are applied, lets the changes they start run to their end.
    settle();
    for (const auto &apply : afterShow)
        apply();
    settle();
    const QString file = QDir(folder).filePath(
        name + (appearance == Appearance::Dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    // Takes in the sheet and its child widgets only, which is why popovers are added separately.
    QPixmap picture = sheet.grab();
    {
        // Open popovers are windows of their own; lay them over the sheet
        // where they stand.
        QPainter painter(&picture);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // Skips the sheet itself, hidden windows and windows of other types. Positions are
            // converted from the screen to the sheet: a popover at (130, 400) over a sheet at
            // (100, 50) is painted at (30, 350).
            if (window != &sheet && window->isVisible() && window->windowType() == Qt::Popup)
                painter.drawPixmap(sheet.mapFromGlobal(window->pos()), window->grab());
        }
    }
    // The format follows from the ".png" ending of the name.
    if (!picture.save(file)) {
        QTextStream(stderr) << "cannot write " << file << '\n';
        return false;
    }
    // Written files are listed on standard output and errors go to standard error, so a caller can
    // read the list on its own.
    QTextStream(stdout) << file << '\n';
    return true;
}

} // namespace

// Exits with 0 when every sheet was written, 1 when the folder or at least one picture could not
// be, and 2 when called with the wrong arguments.
int main(int argc, char **argv)
{
    // Has to happen before QApplication is constructed, since that is when Qt loads the platform
    // plugin. A platform already chosen in the environment is kept, so the sheets can also be
    // drawn on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own name, so two means exactly one folder.
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: quivera_gallery <folder>\n";
        return 2;
    }
    const QString folder = arguments.at(1);
    // Creates missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot create " << folder << '\n';
        return 1;
    }
    // Set once before the first sheet is built, so the same motion setting holds for all the
    // pictures.
    Palette::setReduceMotionOverride(false);

    // Each name becomes the start of a file name, so it must be unique or one sheet would
    // overwrite another. Six sheets in two appearances give twelve pictures.
    const QList<std::pair<QString, SheetBuilder>> sheets = {
        {QStringLiteral("buttons"), buildButtons},
        {QStringLiteral("sidebar-rows"), buildSidebarRows},
        {QStringLiteral("surfaces"), buildSurfaces},
        {QStringLiteral("panels"), buildPanels},
        {QStringLiteral("pickers"), buildPickers},
        {QStringLiteral("text"), buildText},
    };
    bool ok = true;
    // render() stands to the left of `&& ok` so that it runs even after an earlier failure. The
    // other way round, the first sheet that failed would skip all the later ones.
    for (const auto &[name, build] : sheets)
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            ok = render(folder, name, appearance, build) && ok;
    return ok ? 0 : 1;
}
