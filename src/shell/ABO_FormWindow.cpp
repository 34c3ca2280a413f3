#include "shell/ABO_FormWindow.h"

#include "platform/qt/DialogLook.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TABO_Form_About* ABO_Form_About = nullptr;

namespace {

QLabel* PlaceLabel(QWidget* parent, const char* name, const char* caption, int left, int top, bool title)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(label->text());
    if (title) {
        QFont f = label->font();
        f.setBold(true);
        f.setPixelSize(19);
        label->setFont(f);
    }
    label->adjustSize();
    label->move(left, top);
    return label;
}

} // namespace

TABO_Form_About::TABO_Form_About(QWidget* owner) : QDialog(owner)
{
    SetUpFixedDialog(this, "ABO_Form_About", "About", 367, 300);

    ABO_Panel_AboutInfo = new QFrame(this);
    ABO_Panel_AboutInfo->setObjectName(QStringLiteral("ABO_Panel_AboutInfo"));
    ABO_Panel_AboutInfo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ABO_Panel_AboutInfo->setGeometry(48, 16, 273, 209);

    QWidget* p = ABO_Panel_AboutInfo;
    ABO_Label_Title = PlaceLabel(p, "ABO_Label_Title", "KV4600", 48, 24, true);
    ABO_Label_Title2 = PlaceLabel(p, "ABO_Label_Title2", "MAP27 Data Tool", 48, 48, true);
    ABO_Label_SoftwareCode = PlaceLabel(p, "ABO_Label_SoftwareCode", "Software Code:", 48, 96, false);
    Label1 = PlaceLabel(p, "Label1", "6127 481 47316", 128, 96, false);
    ABO_Label_VersionNumber = PlaceLabel(p, "ABO_Label_VersionNumber", "Version:", 48, 112, false);
    Label2 = PlaceLabel(p, "Label2", "1.05", 128, 112, false);
    ABO_Label_Date = PlaceLabel(p, "ABO_Label_Date", "Date:", 48, 128, false);
    Label3 = PlaceLabel(p, "Label3", "4 February 2003", 128, 128, false);

    ABO_BitBtn_OK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    ABO_BitBtn_OK->setObjectName(QStringLiteral("ABO_BitBtn_OK"));
    ABO_BitBtn_OK->setAccessibleName(QStringLiteral("OK"));
    ABO_BitBtn_OK->setGeometry(152, 248, 75, 25);
    ABO_BitBtn_OK->setDefault(true);
    connect(ABO_BitBtn_OK, &QPushButton::clicked, this, &QDialog::accept);
}

// The box has no Cancel button, so Esc does not close it: only OK and the close box do.
void TABO_Form_About::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) return;
    QDialog::keyPressEvent(e);
}

void TABO_Form_About::showEvent(QShowEvent* e)
{
    CentreOnScreen(this);
    QDialog::showEvent(e);
}
