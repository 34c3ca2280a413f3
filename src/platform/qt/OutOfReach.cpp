#include "platform/qt/OutOfReach.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

void TPickList::showPopup()
{
    if (isEnabled() && isVisible()) QComboBox::showPopup();
}

namespace {

constexpr const char* DISABLED_WHILE_HIDDEN = "kvDisabledWhileHidden";

void Hidden(QWidget* w)
{
    if (w->testAttribute(Qt::WA_ForceDisabled) || w->property(DISABLED_WHILE_HIDDEN).toBool()) return;
    w->setProperty(DISABLED_WHILE_HIDDEN, true);
    w->setEnabled(false);
}

void Shown(QWidget* w)
{
    if (!w->property(DISABLED_WHILE_HIDDEN).toBool()) return;
    w->setProperty(DISABLED_WHILE_HIDDEN, QVariant());
    w->setEnabled(true);
}

// Hiding or showing the control itself, not one of its parents, is what counts.
class HiddenControlGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = static_cast<QWidget*>(watched);
        if (e->type() == QEvent::HideToParent) Hidden(w);
        else if (e->type() == QEvent::ShowToParent) Shown(w);
        return false;
    }
};

} // namespace

void DisableWhileHidden(QWidget* root)
{
    auto* guard = new HiddenControlGuard(root);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // The form's own controls, by their names; Qt's inner parts come and go on their own.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        w->installEventFilter(guard);
        if (w->isHidden()) Hidden(w);
    }
}
