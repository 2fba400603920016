/*
 * Keeps a field's value as raw bytes plus a type tag. Each setter replaces both, while the getters
 * ignore the tag and reinterpret whatever bytes are there.
 */
#include "Config/DynamicConfigField.h"

#include <cstring>

namespace Ostrel::Config {

DynamicConfigField::DynamicConfigField(QString name)
    : m_name(std::move(name))
{
}

void DynamicConfigField::setData(const QString& text)
{
    m_type = Text;
    m_data = text.toUtf8();
    m_data.append('\0');
}

void DynamicConfigField::setData(int value)
{
    m_type = Integer;
    m_data = QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
}

void DynamicConfigField::setData(const QByteArray& bytes)
{
    m_type = Bytes;
    m_data = bytes;
}

QString DynamicConfigField::getValueString() const
{
    if (m_data.isNull())
        return QString();
    // Stops at the first NUL, so the terminator the text setter adds stays out of the result.
    const int nul = m_data.indexOf('\0');
    return QString::fromUtf8(m_data.constData(), nul < 0 ? m_data.size() : nul);
}

int DynamicConfigField::getValueInt() const
{
    int value = 0;
    unsigned char bytes[sizeof(int)] = {};
    // On a little-endian host the two bytes 01 02 read as 0x0201.
    std::memcpy(bytes, m_data.constData(), std::min<size_t>(sizeof(int), size_t(m_data.size())));
    std::memcpy(&value, bytes, sizeof(int));
    return value;
}

char DynamicConfigField::getValueChar() const
{
    return m_data.isEmpty() ? '\0' : m_data.at(0);
}

} // namespace Ostrel::Config
