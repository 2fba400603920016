#include "Config/DynamicConfig.h"

#include "Log/Log.h"

#include <QRegularExpression>
#include <QStringList>

namespace Ostrel::Config {

DynamicConfig::DynamicConfig(const QString& text)
{
    fromString(text);
}

int DynamicConfig::indexOf(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).getName() == name)
            return i;
    }
    return -1;
}

DynamicConfigField* DynamicConfig::createField(const QString& name)
{
    const int index = indexOf(name);
    if (index >= 0)
        return &m_fields[index];
    m_fields.append(DynamicConfigField(name));
    return &m_fields.last();
}

DynamicConfigField* DynamicConfig::getField(const QString& name)
{
    return createField(name);
}

void DynamicConfig::removeField(const QString& name)
{
    const int index = indexOf(name);
    if (index >= 0)
        m_fields.removeAt(index);
}

void DynamicConfig::printAllFields()
{
    for (const DynamicConfigField& field : qAsConst(m_fields))
        LOG_ERROR("DYNAMICCONFIG", "{0} - {1}", field.getName(), field.getValueInt());
}

bool DynamicConfig::fieldExists(const QString& name) const
{
    return indexOf(name) >= 0;
}

QString DynamicConfig::toString() const
{
    QStringList lines;
    lines.reserve(m_fields.size());
    for (const DynamicConfigField& field : m_fields) {
        QString value;
        switch (field.getType()) {
        case DynamicConfigField::Text:
            value = field.getValueString();
            break;
        case DynamicConfigField::Integer:
            value = QString::number(field.getValueInt());
            break;
        case DynamicConfigField::Bytes: {
            const QByteArray data = field.getValue();
            QStringList bytes;
            bytes.reserve(data.size());
            for (char c : data)
                bytes.append(QString::number(static_cast<unsigned char>(c)));
            value = bytes.join(QLatin1Char(','));
            break;
        }
        default:
            break;
        }
        lines.append(field.getName() + QLatin1Char('#') + QString::number(field.getType()) + QLatin1Char(':') + value);
    }
    return lines.join(QLatin1Char('\n'));
}

void DynamicConfig::fromString(const QString& text)
{
    // The value may be empty, so that every line toString writes reads back
    // (a text field cleared by the user included). No field name holds "#",
    // a digit and ":", so the name ends at the first such mark and the rest
    // of the line is the value, whatever it holds: a node named "Rack#1:"
    // or "A#2:B" keeps its name.
    static const QRegularExpression line(QStringLiteral("^(.+?)#(\\d):(.*)$"));
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (const QString& part : parts) {
        const QRegularExpressionMatch match = line.match(part);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const int type = match.captured(2).toInt();
        const QString value = match.captured(3);
        switch (type) {
        case DynamicConfigField::Text:
            getField(name)->setData(value);
            break;
        case DynamicConfigField::Integer:
            getField(name)->setData(value.toInt());
            break;
        case DynamicConfigField::Bytes: {
            QByteArray bytes;
            if (!value.isEmpty()) {
                const QStringList numbers = value.split(QLatin1Char(','));
                bytes.reserve(numbers.size());
                for (const QString& number : numbers)
                    bytes.append(static_cast<char>(number.toInt() & 0xFF));
            }
            getField(name)->setData(bytes);
            break;
        }
        default:
            break;
        }
    }
}

void DynamicConfig::fromOther(I_DynamicConfig* other)
{
    if (!other || &other->getAllFields() == &m_fields)
        return;
    m_fields = other->getAllFields();
}

void DynamicConfig::merge(I_DynamicConfig* other)
{
    if (!other || &other->getAllFields() == &m_fields)
        return;
    for (const DynamicConfigField& field : qAsConst(other->getAllFields())) {
        const int index = indexOf(field.getName());
        if (index >= 0)
            m_fields[index].assign(field);
    }
}

} // namespace Ostrel::Config
