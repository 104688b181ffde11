#pragma once

#include <QProxyStyle>

// The application's widget style: the platform's own, except that the
// overflow arrows of menu bars and tool bars are the kit's chevrons, drawn
// when first shown. The platform style reads those arrows from picture files
// as the menu bar is made, and the first picture Qt reads without a known
// format makes it load every image-format plugin to ask whether it knows the
// file: a cost the first frame should not pay for an arrow that seldom shows.
class ApplicationStyle final : public QProxyStyle
{
public:
    ApplicationStyle() = default;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
