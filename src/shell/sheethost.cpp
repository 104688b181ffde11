/*
 * Keeps at most one dialog in step with the model's sheet. Two model signals lead to sync(), which
 * compares the wanted sheet with the one shown and, when they differ, drops the old dialog and
 * builds new content. Dismissal runs the other way: it only clears the sheet in the model, and the
 * dialog goes when sync() next runs. The constructor also registers the flash-card view that word
 * books open for practice.
 */
#include "shell/sheethost.h"

#include "accounts/notebookview.h"
#include "model/appmodel.h"
#include "study/today/learningdashboardview.h"
#include "study/today/todaystudyview.h"
#include "study/morphemes/mnemonicview.h"
#include "study/morphemes/morphemegrouppracticeview.h"
#include "study/morphemes/rootaffixguideview.h"
#include "study/morphemes/wordcontrastsheet.h"
#include "study/sentences/contexteditorform.h"
#include "study/sentences/contextreviewsheet.h"
#include "study/sentences/mistakebooksheet.h"
#include "ui/kit/palette.h"
#include "shell/historyview.h"
#include "shell/placeholdersheet.h"
#include "study/cards/stubbornflashcardview.h"
#include "study/cards/stubbornview.h"

#include <QDialog>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The window a sheet lives in: sized by its content, on the canvas colour.
class SheetDialog final : public QDialog
{
public:
    SheetDialog(QWidget *content, QWidget *parent) : QDialog(parent)
    {
        setWindowModality(Qt::WindowModal);
        setWindowTitle(content->windowTitle());
        setAccessibleName(content->windowTitle());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The window follows its content's size and the user can't resize it, so the fixed size
        // set on each content widget decides how large the dialog is.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(content);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas());
    }
};

bool isSettings(const std::optional<AppSheet> &sheet)
{
    // The settings case is told apart by its text value, as the sheet's identity.
    return sheet && sheet->text() == AppSheet(AppSheet::settings).text();
}

} // namespace

SheetHost::SheetHost(AppModel &model, QWidget *anchor) : QObject(anchor), m_model(model), m_anchor(anchor)
{
    // A word book's practice is the flash-card self-test over its words.
    NotebookView::registerPractice([](const NotebookPractice &practice, QWidget *parent) -> QWidget * {
        // The callbacks below can run long after this function returns, when `practice` may be
        // gone. They therefore refer to the model itself and hold their own copy of the scope; the
        // model has to outlive the view.
        AppModel &owner = practice.model;
        StubbornFlashcardView::Options options;
        options.title = practice.title;
        options.savedProgress = practice.savedProgress;
        options.persistsProgress = practice.persistsProgress;
        options.onSaveProgress = [&owner, scope = practice.scope](const FlashcardProgressSnapshot &snapshot) {
            return owner.saveFlashcardProgress(snapshot, scope);
        };
        options.onClearProgress = [&owner, scope = practice.scope] { owner.clearFlashcardProgress(scope); };
        StubbornFlashcardView::bindToModel(options, owner);
        options.trackMistakes = true;
        options.close = practice.close;
        return new StubbornFlashcardView(owner.core(), owner.scheduler(), practice.words, options, parent);
    });
    // Both signals can share one slot because sync() compares before it acts: a second call with
    // nothing changed returns early.
    connect(&model, &AppModel::sheetChanged, this, &SheetHost::sync);
    connect(&model, &AppModel::morphemePracticeGroupChanged, this, &SheetHost::sync);
}

SheetHost::~SheetHost()
{
    // The dialog's parent is the anchor's window, not this host, so it would otherwise stay open
    // after the host is gone.
    closeDialog();
}

std::optional<AppSheet> SheetHost::presented(std::optional<AppSheet> sheet)
{
    if (isSettings(sheet))
        return std::nullopt;
    return sheet;
}

void SheetHost::dismiss()
{
    if (isSettings(m_model.sheet()))
        return;
    // Only the model is written here; `m_dialog` is left for sync() to close.
    m_model.setSheet(std::nullopt);
}

void SheetHost::sync()
{
    const std::optional<AppSheet> wanted = presented(m_model.sheet());
    // The practice sheet has two contents, an empty widget without a group and the practice view
    // with one. It must be rebuilt when a group appears or goes even though the sheet stays the
    // same; for other sheets the group is ignored.
    const bool withGroup = m_model.morphemePracticeGroup().has_value();
    const bool sameContent = wanted == m_shown
                             && (wanted != AppSheet(AppSheet::morphemePractice) || withGroup == m_shownWithGroup);
    // `m_dialog` turns null by itself if the dialog is destroyed elsewhere, so a matching
    // `m_shown` isn't enough to stop here: a wanted sheet without a dialog is built again.
    if (sameContent && (m_dialog || !wanted))
        return;

    closeDialog();
    // Reset before the visibility test, so a sheet wanted while the window is hidden counts as not
    // shown and the next sync() opens it.
    m_shown.reset();
    if (!wanted || !m_anchor->window()->isVisible())
        return;

    QWidget *content = buildContent(*wanted);
    // The title must be in place before the dialog is made, since SheetDialog copies it once in
    // its constructor. The content has no parent yet; the dialog's layout gives it one.
    if (content->windowTitle().isEmpty())
        content->setWindowTitle(PlaceholderSheet::title(*wanted));
    auto *dialog = new SheetDialog(content, m_anchor->window());
    m_dialog = dialog;
    m_shown = wanted;
    m_shownWithGroup = withGroup;
    // Escape and the window manager's close both reject.
    connect(dialog, &QDialog::rejected, this, [this, dialog] {
        // A dialog that has been replaced must not clear the sheet its successor is showing.
        if (dialog == m_dialog)
            dismiss();
    });
    // show() returns at once, unlike exec(), so sync() can run again and swap the sheet while this
    // dialog is open.
    dialog->show();
}

QWidget *SheetHost::buildContent(AppSheet sheet)
{
    const auto close = [this] { dismiss(); };
    const std::optional<int> room = PlaceholderSheet::availableHeight(m_anchor);
    switch (sheet.value()) {
    case AppSheet::history: {
        auto *view = new HistoryView(m_model);
        view->setFixedSize(HistoryView::sheetSize);
        return view;
    }
    case AppSheet::morphemePractice:
        if (!m_model.morphemePracticeGroup()) {
            // No group to practise: the sheet stays empty.
            auto *empty = new QWidget;
            empty->setFixedSize(PlaceholderSheet::sheetSize(sheet, room));
            return empty;
        }
        return new MorphemeGroupPracticeView(m_model, *m_model.morphemePracticeGroup(), room);
    case AppSheet::mnemonic:
        return new MnemonicView(m_model);
    case AppSheet::rootAffixGuide:
        return new RootAffixGuideView(m_model, room);
    case AppSheet::wordContrast:
        return new WordContrastSheet(m_model, room);
    case AppSheet::todayPlan:
        return new TodayStudyView(m_model, room);
    case AppSheet::dashboard:
        return new LearningDashboardView(m_model);
    case AppSheet::contextReview:
        return new ContextReviewSheet(m_model, room);
    case AppSheet::contextEditor:
        return new ContextSentenceEditorView(m_model);
    case AppSheet::mistakeBook:
        return new MistakeBookSheet(m_model, room);
    case AppSheet::notepad: {
        auto *view = new NotebookView(m_model);
        view->setFixedSize(NotebookView::sheetSize(room));
        return view;
    }
    case AppSheet::stubborn:
        return new StubbornView(m_model, PlaceholderSheet::sheetSize(sheet, room));
    // sync() never asks for settings, because presented() has already turned it into no sheet.
    case AppSheet::settings:
        break;
    }
    return new PlaceholderSheet(sheet, close, room);
}

void SheetHost::closeDialog()
{
    if (!m_dialog)
        return;
    QDialog *dialog = m_dialog;
    // The pointer is cleared and the connections are cut before the dialog is hidden, so nothing
    // it emits from here on reaches dismiss() and clears a newer sheet.
    m_dialog = nullptr;
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    // Deletion waits for the event loop because this can run inside the dialog's own rejected
    // signal, by way of dismiss() and sync(); deleting it there would destroy the object still
    // emitting.
    dialog->deleteLater();
}
