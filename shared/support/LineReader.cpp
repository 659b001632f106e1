/*
 * Splits an in-memory file into CR LF lines, keeping a read position that only moves forward.
 */
#include "LineReader.h"

#include "AppError.h"

LineReader::LineReader(QByteArray content, QString source)
    : m_content(std::move(content))
    , m_source(std::move(source))
{
}

bool LineReader::atEnd() const
{
    return m_position >= m_content.size();
}

QByteArray LineReader::readLine()
{
    if (atEnd())
        throw AppError(AppError::InputPastEndOfFile, m_source, QStringLiteral("Input past end of file"));
    const qsizetype end = m_content.indexOf("\r\n", m_position);
    QByteArray line;
    // A last line without CR LF is returned whole and ends the input. Content that ends in CR LF
    // has no empty last line, so "a\r\n" gives "a" and the next read throws.
    if (end < 0) {
        line = m_content.mid(m_position);
        m_position = m_content.size();
    } else {
        line = m_content.mid(m_position, end - m_position);
        m_position = end + 2;
    }
    return line;
}

void LineReader::skipLine()
{
    readLine();
}
