#include "Config/DynamicConfig.h"

#include "Log/Log.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace Ostrel::Config {

DynamicConfig::DynamicConfig(const QString& text)
{
    fromString(text);
}

// Node names come from the wire and may hold any byte: a line feed would end
// the line and start a line of the reader's choosing (a second "MACAddress"
// that re-targets the file at another node), a trailing carriage return is
// taken for a Windows line end. Written as blanks, a saved file reads back as
// the very fields it was written from. A file edited by hand may hold them
// too (a tab, an escape sequence pasted from a terminal): read as blanks, the
// node gets the same name from a loaded file as from a saved one.
QString blankControlCharacters(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return text;
}

// The position of the first field of each name, for loops that look up many
// names: one pass over the list instead of one per name.
QHash<QString, int> DynamicConfig::nameIndex() const
{
    QHash<QString, int> index;
    index.reserve(m_fields.size());
    for (int i = m_fields.size() - 1; i >= 0; --i)
        index.insert(m_fields.at(i).getName(), i);
    return index;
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
            value = blankControlCharacters(field.getValueString());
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
    // A file has as many lines as it likes: each name is found through the
    // index, never by walking the list once per line.
    QHash<QString, int> index = nameIndex();
    const auto fieldNamed = [this, &index](const QString& name) {
        auto found = index.constFind(name);
        if (found == index.constEnd()) {
            m_fields.append(DynamicConfigField(name));
            found = index.insert(name, m_fields.size() - 1);
        }
        return &m_fields[found.value()];
    };
    const QVector<QStringRef> parts = text.splitRef(QLatin1Char('\n'));
    for (QStringRef part : parts) {
        // A file edited on Windows ends every line in "\r\n": the carriage
        // return is the line end's, never the value's.
        if (part.endsWith(QLatin1Char('\r')))
            part.chop(1);
        const QRegularExpressionMatch match = line.match(part);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const int type = match.captured(2).toInt();
        const QString value = match.captured(3);
        switch (type) {
        case DynamicConfigField::Text:
            fieldNamed(name)->setData(blankControlCharacters(value));
            break;
        case DynamicConfigField::Integer:
            fieldNamed(name)->setData(value.toInt());
            break;
        case DynamicConfigField::Bytes: {
            QByteArray bytes;
            if (!value.isEmpty()) {
                const QVector<QStringRef> numbers = value.splitRef(QLatin1Char(','));
                bytes.reserve(numbers.size());
                for (const QStringRef& number : numbers)
                    bytes.append(static_cast<char>(number.toInt() & 0xFF));
            }
            fieldNamed(name)->setData(bytes);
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
    const QHash<QString, int> index = nameIndex();
    for (const DynamicConfigField& field : qAsConst(other->getAllFields())) {
        const auto found = index.constFind(field.getName());
        if (found != index.constEnd())
            m_fields[found.value()].assign(field);
    }
}

} // namespace Ostrel::Config
