#pragma once
// Controls the program hides are out of reach. Assistive technology can press a button or
// open a drop-down list that is not on screen, so a hidden control is also disabled, and a
// drop-down list opens only while it is shown and enabled.
#include <QComboBox>
#include <QObject>

class QWidget;

// A pick-only drop-down list that does not open while hidden or disabled.
class TPickList final : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

// Every named control under root (a container takes its contents with it) is disabled while
// it is hidden itself, and enabled again when shown; one hidden when this is called starts
// disabled. A control disabled for another reason is left as it is.
void DisableWhileHidden(QWidget* root);
