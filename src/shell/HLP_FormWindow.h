#pragma once
// Help > Contents: the user guide, a Markdown file, shown inside the program with its
// pictures. A window of its own, so the guide stays open beside the terminals.
#include <QDialog>
#include <QStringList>

class QPushButton;
class QTextBrowser;

class THLP_Form_Help : public QDialog {
    Q_OBJECT
public:
    explicit THLP_Form_Help(QWidget* owner = nullptr);

    // Shows the first of the files that exists; false when none does.
    bool ShowGuide(const QStringList& candidates);
    QString GuidePath() const { return guidePath_; }

    QTextBrowser* HLP_Browser;
    QPushButton* HLP_Btn_Close;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Pictures wider than the page are shown at the page's width, so nothing needs a
    // sideways scroll bar.
    void FitPictures();

    QString guidePath_;
};

// The box shown when no candidate exists: where kvterm looked.
QString GuideMissingText(const QStringList& candidates);
