#pragma once
// Options > Setup: serial port, operating mode, debug mode and serial protocol.
// OK puts the choices in force at once; Cancel puts the dialog back to the stored values.
#include <QDialog>
#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QPushButton;
class QRadioButton;

// A group of exclusive choices addressed by index, -1 for none. Changing the index,
// from code or by the operator, emits Click once; setting the index it has emits nothing.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

    int ItemIndex() const;
    // Above the last choice selects the last; below -1 selects nothing.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    int Count() const { return static_cast<int>(buttons_.size()); }

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayOutButtons();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int index_ = -1;
};

class TSET_Form_Setup : public QDialog {
    Q_OBJECT
public:
    explicit TSET_Form_Setup(QWidget* owner = nullptr);

    QFrame* SET_Bevel1;
    TRadioGroup* SET_RadioGrp_ComPort;
    QPushButton* SET_BitBtn_Cancel;
    QPushButton* SET_BitBtn_OK;
    TRadioGroup* SET_RadioGroup_Mode;
    QCheckBox* SET_CheckBox_Debug;
    TRadioGroup* SerialProtGroup;

    // Both terminal windows' receive panels laid out for debug on or off.
    static void ApplyDebugLayout(bool on);

public slots:
    void FormShow();
    void SET_RadioGroup_ModeClick();
    void SET_CheckBox_DebugClick();
    void SET_BitBtn_CancelClick();
    void SET_BitBtn_OKClick();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowStoredValues();
};

// The dialog while it exists, else null.
extern TSET_Form_Setup* SET_Form_Setup;
