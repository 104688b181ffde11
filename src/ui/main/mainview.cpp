/*
 * Keeps the model behind a private struct and sets the smallest size.
 */
#include "ui/main/mainview.h"

#include "model/appmodel.h"

struct MainView::Private
{
    AppModel &model;
};

MainView::MainView(AppModel &model, QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(Private{model}))
{
    setMinimumSize(minimumSize);
}

// Defaulted here, where Private is complete, as unique_ptr requires.
MainView::~MainView() = default;

std::optional<QString> MainView::appLinkWord(const QUrl &)
{
    return std::nullopt;
}

void MainView::openLink(const QUrl &)
{
}
