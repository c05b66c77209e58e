// What the window adds around the settings form: controls of settings that a
// Write would not send are disabled and say why, and the fields keep a
// sensible width when the window grows.
#include "core/firmwareversion.h"
#include "ui/formstore.h"
#include "ui/lengthcounter.h"
#include "ui/tavrixconfig.h"
#include "ui_tavrixconfig.h"

#include <QStyle>

void TAVRIXConfig::applyWriteLimits()
{
    if (!engine->isConnected() || engine->firmwareVersion().isNull())
        return;
    const QVersionNumber version = engine->firmwareVersion();
    const ReaderTransport transport = engine->readerTransport();
    const bool keyB = form->flag(Setting::ClassicKeyType);
    const UnsentReasons why = unsentReasons(version, transport, keyB);
    QString reasons[settingCount];
    for (int i = 0; i < settingCount; ++i)
        reasons[i] = unsentReasonText(why.reason[i], transport, keyB);
    form->limitUnsent(reasons);
    formatCounter->setMaximum(maxFormatLength(version));
}

void TAVRIXConfig::limitFieldWidths()
{
    // A field as wide as about forty characters (its width at the window's
    // first size); a key as wide as its digits.
    const QFontMetrics metrics = fontMetrics();
    const int field = metrics.horizontalAdvance(QLatin1Char('0')) * 44;
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->gainSpin), static_cast<QWidget *>(ui->scanCombo),
          static_cast<QWidget *>(ui->intervalSpin), static_cast<QWidget *>(ui->ifaceCombo)})
        widget->setMaximumWidth(field);
    // The two check boxes of a row keep about the columns they have at the
    // window's first size.
    for (QWidget *box :
         {static_cast<QWidget *>(ui->ledCheck), static_cast<QWidget *>(ui->buzzCheck),
          static_cast<QWidget *>(ui->emCheck), static_cast<QWidget *>(ui->hfCheck)})
        box->setMaximumWidth(field / 2);

    // A key as wide as its digits, and its show toggle.
    const int digit = metrics.horizontalAdvance(QStringLiteral("DDDD")) / 4;
    const int toggle = style()->pixelMetric(QStyle::PM_SmallIconSize) + 10;
    const auto keyWidth = [digit, toggle](int digits) {
        return digit * (digits + 4) + 16 + toggle;
    };
    ui->keyEdit->setMaximumWidth(keyWidth(12));
    ui->ulevEdit->setMaximumWidth(keyWidth(8));
    ui->keyplusEdit->setMaximumWidth(keyWidth(32));
    // The key type buttons keep about the share of the row they have at the
    // window's first size, so the Classic key stays next to them.
    ui->keyARadio->setMaximumWidth(field * 3 / 8);
    ui->keyBRadio->setMaximumWidth(field * 3 / 8);
    ui->horizontalLayout_6->setAlignment(Qt::AlignLeft);
    ui->horizontalLayout->setAlignment(Qt::AlignLeft);
    ui->horizontalLayout_2->setAlignment(Qt::AlignLeft);
    ui->fmtEdit->setMaximumWidth(metrics.horizontalAdvance(QLatin1Char('W')) * 60);

    // The pages keep their rows at the top.
    ui->verticalLayout_3->setAlignment(Qt::AlignTop);
    ui->gridLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}
