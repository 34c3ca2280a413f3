#include "shell/HLP_FormWindow.h"

#include "platform/qt/DialogLook.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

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
    // Lines wrap at the window's width: only a picture could be wider, and those are fitted.
    HLP_Browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The guide is always taller than the window. A vertical bar that came only once the
    // pictures were fitted narrowed the page under them without their being fitted again
    // (a wide picture near the top was left a bar's width too wide): keep it there.
    HLP_Browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(HLP_Browser);
    HLP_Browser->viewport()->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setContentsMargins(8, 0, 8, 8);
    HLP_Btn_Close = buttons->button(QDialogButtonBox::Close);
    HLP_Btn_Close->setObjectName(QStringLiteral("HLP_Btn_Close"));
    HLP_Btn_Close->setAccessibleName(QStringLiteral("Close"));
    HLP_Btn_Close->setToolTip(QStringLiteral("Close the user guide."));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

namespace {

// The picture as the browser has it: decoded already, or read from beside the guide.
QImage PictureOf(QTextBrowser* browser, const QString& name)
{
    QVariant data = browser->document()->resource(QTextDocument::ImageResource, QUrl(name));
    if (!data.isValid()) data = browser->loadResource(QTextDocument::ImageResource, QUrl(name));
    if (data.canConvert<QImage>() && data.typeId() == QMetaType::QImage) return data.value<QImage>();
    if (data.typeId() == QMetaType::QPixmap) return data.value<QPixmap>().toImage();
    return QImage::fromData(data.toByteArray());
}

} // namespace

bool THLP_Form_Help::eventFilter(QObject* watched, QEvent* e)
{
    // The page is the browser's viewport: fitted again whenever its width changes.
    if (watched == HLP_Browser->viewport() && e->type() == QEvent::Resize) FitPictures();
    return QDialog::eventFilter(watched, e);
}

void THLP_Form_Help::FitPictures()
{
    QTextDocument* doc = HLP_Browser->document();
    const qreal page = HLP_Browser->viewport()->width() - 2 * doc->documentMargin();
    if (page <= 0) return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const qreal room = page - block.blockFormat().leftMargin() - block.blockFormat().indent() * doc->indentWidth()
                           - (block.textList() ? doc->indentWidth() * block.textList()->format().indent() : 0);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat picture = fragment.charFormat().toImageFormat();
            if (!picture.isValid()) continue;
            const QImage image = PictureOf(HLP_Browser, picture.name());
            if (image.isNull()) continue;
            const qreal width = std::min<qreal>(image.width(), std::max<qreal>(room, 1));
            if (qFuzzyCompare(picture.width(), width)) continue;
            picture.setWidth(width);
            picture.setHeight(image.height() * width / image.width());
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(picture);
        }
    }
}

bool THLP_Form_Help::ShowGuide(const QStringList& candidates)
{
    for (const QString& path : candidates) {
        const QFileInfo file(path);
        if (!file.isFile()) continue;
        guidePath_ = file.canonicalFilePath();
        // Pictures are looked up beside the file, as the Markdown names them.
        HLP_Browser->setSource(QUrl::fromLocalFile(guidePath_), QTextDocument::MarkdownResource);
        FitPictures();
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
