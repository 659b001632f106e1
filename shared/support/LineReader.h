#pragma once

#include <QByteArray>
#include <QString>

// Reads the client's own text files line by line. Only CR LF ends a line, so a
// lone CR or LF inside a value comes back as it was written. Reading past the
// end raises AppError, which is how a truncated file shows itself.
class LineReader
{
public:
    LineReader(QByteArray content, QString source);

    bool atEnd() const;
    QByteArray readLine();
    void skipLine();

private:
    QByteArray m_content;
    QString m_source;
    qsizetype m_position = 0;
};
