#include "connector_sheet.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

namespace {

// The platform's alert texts: a bold message and a smaller informative text.
constexpr int kMessageFontSize = 13;
constexpr int kInformativeFontSize = 12;
// Narrower than this a sheet looks like a tooltip; wider, lines get hard to read.
constexpr int kMinimumTextWidth = 260;
constexpr int kMaximumTextWidth = 420;

void fitText(QLabel *label, int pixelSize, bool bold)
{
    if (!label)
        return;
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // Chinese text may wrap between any two characters; as wide as the
    // longest line needs, it wraps nowhere.
    const int longest = QFontMetrics(font).boundingRect(QRect(0, 0, kMaximumTextWidth, 0), Qt::TextWordWrap,
                                                        label->text()).width();
    label->setMinimumWidth(qBound(kMinimumTextWidth, longest + 1, kMaximumTextWidth));
}

} // namespace

QMessageBox *connectorSheet(QWidget *window, const QString &message, const QString &informative)
{
    auto *sheet = new QMessageBox(window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setTextFormat(Qt::PlainText);
    sheet->setText(message);
    sheet->setInformativeText(informative);
    fitText(sheet->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")), kMessageFontSize, true);
    fitText(sheet->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")), kInformativeFontSize, false);
    return sheet;
}
