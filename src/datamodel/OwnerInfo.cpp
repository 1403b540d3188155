#include "datamodel/OwnerInfo.h"

#include "platform/HResult.h"
#include "platform/RegKey.h"

#include <QByteArray>

namespace {

// Byte capacities of the two values and the offsets of the texts in the "Owner" record.
constexpr quint32 kOwnerCapacity = 768;
constexpr quint32 kNotesCapacity = 512;
constexpr int kOwnerOffsets[] = {0, 72, 144, 516, 566};

// The UTF-16LE text at `offset`, up to its first NUL or the end of the data. A last odd byte reads as
// a unit with a zero high byte, as it would in the zero-filled buffer the record is read into.
QString TextAt(const QByteArray& data, int offset)
{
    QString text;
    for (qsizetype i = offset; i < data.size(); i += 2) {
        const auto low = static_cast<unsigned char>(data[i]);
        const auto high = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0u;
        const auto unit = static_cast<char16_t>(low | (high << 8));
        if (unit == 0) {
            break;
        }
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

COwnerInfo::~COwnerInfo() = default;

QString COwnerInfo::GetText(int index) const
{
    if (index < 0 || index >= kTextCount) {
        return {};
    }
    return m_texts[static_cast<std::size_t>(index)];
}

int COwnerInfo::Read()
{
    for (QString& text : m_texts) {
        text.clear();
    }
    CRegKey key;
    if (key.Create(RegHive::CurrentUser, QStringLiteral("\\ControlPanel\\Owner")) != ERROR_SUCCESS) {
        return 1;
    }
    RegType type = REG_NONE;
    QByteArray data;
    if (key.QueryValue(QStringLiteral("Owner"), type, data, kOwnerCapacity) == ERROR_SUCCESS) {
        for (std::size_t i = 0; i < std::size(kOwnerOffsets); ++i) {
            m_texts[i] = TextAt(data, kOwnerOffsets[i]);
        }
    }
    data.clear();
    if (key.QueryValue(QStringLiteral("Notes"), type, data, kNotesCapacity) == ERROR_SUCCESS) {
        m_texts[5] = TextAt(data, 0);
    }
    key.Close();
    return 1;
}
