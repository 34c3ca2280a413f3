#pragma once
// Help > About: product title, software code, version and release date.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TABO_Form_About : public QDialog {
    Q_OBJECT
public:
    explicit TABO_Form_About(QWidget* owner = nullptr);

    QFrame* ABO_Panel_AboutInfo;
    QLabel* ABO_Label_Title;
    QLabel* ABO_Label_Title2;
    QLabel* ABO_Label_SoftwareCode;
    QLabel* Label1;
    QLabel* ABO_Label_VersionNumber;
    QLabel* Label2;
    QLabel* ABO_Label_Date;
    QLabel* Label3;
    QPushButton* ABO_BitBtn_OK;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The box while it is shown, else null.
extern TABO_Form_About* ABO_Form_About;
