#include "shell/HLP_FormWindow.h"

#include "platform/qt/DialogLook.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THLP_Form_Help::THLP_Form_Help(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("HLP_Form_Help"));
    setWindowTitle(QStringLiteral("kvterm user guide"));
    setWindowFlags(Qt::Window);
    resize(760, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    HLP_Browser = new QTextBrowser(this);
    HLP_Browser->setObjectName(QStringLiteral("HLP_Browser"));
    HLP_Browser->setAccessibleName(QStringLiteral("User guide"));
    // Links out of the guide go to the desktop; links inside it stay here.
    HLP_Browser->setOpenExternalLinks(true);
    HLP_Browser->document()->setDocumentMargin(12);
    column->addWidget(HLP_Browser);
}

bool THLP_Form_Help::ShowGuide(const QStringList& candidates)
{
    for (const QString& path : candidates) {
        const QFileInfo file(path);
        if (!file.isFile()) continue;
        guidePath_ = file.canonicalFilePath();
        // Pictures are looked up beside the file, as the Markdown names them.
        HLP_Browser->setSource(QUrl::fromLocalFile(guidePath_), QTextDocument::MarkdownResource);
        return true;
    }
    return false;
}

QString GuideMissingText(const QStringList& candidates)
{
    QString text = QStringLiteral("The user guide is not installed.\n\n    kvterm looked for it in:");
    for (const QString& path : candidates) text += QStringLiteral("\n    ") + QFileInfo(path).absoluteFilePath();
    return text;
}
