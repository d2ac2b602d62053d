#include "widgets/plain_text.h"

#include <QTextDocument>

QString plainToolTip(const QString& text)
{
    // Only text Qt would take for markup is wrapped; any other stays as it is.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
