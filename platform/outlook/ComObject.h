#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <string_view>

// The smallest part of COM the Outlook object model and its add-ins need: an
// object that answers for the interfaces it has (QueryInterface), shared
// ownership in place of reference counts, and the error an automation call
// raises.
class ComObject
{
public:
    virtual ~ComObject() = default;
    // This object seen as the interface named `iid`, or nullptr when it has none.
    virtual void *QueryInterface(std::string_view iid) = 0;
};

using ComPtr = std::shared_ptr<ComObject>;

// `object` as interface I (I::IID names it), sharing the object's ownership;
// nullptr when the object is null or lacks the interface ("TypeOf x Is I").
template <class I>
std::shared_ptr<I> comCast(const ComPtr &object)
{
    if (!object)
        return nullptr;
    void *face = object->QueryInterface(I::IID);
    return face ? std::shared_ptr<I>(object, static_cast<I *>(face)) : nullptr;
}

// Helper for implementations: answers for each interface in `Interfaces`
// that `self` derives from.
template <class... Interfaces, class Self>
void *comQuery(Self *self, std::string_view iid)
{
    void *face = nullptr;
    ((face = face ? face : (iid == Interfaces::IID ? static_cast<void *>(static_cast<Interfaces *>(self)) : nullptr)),
     ...);
    return face;
}

// What a failed member call of an automation object raises: a number, the
// object that raised it and a text.
class ComError : public std::runtime_error
{
public:
    // Numbers the callers reason about.
    enum Number : int {
        ObjectVariableNotSet = 91,
        CannotCreateObject = 429,
        NotSupported = 438,
        OperationFailed = -2147467259, // 0x80004005
        ItemMovedOrDeleted = -2147221233,
    };

    ComError(int number, QString source, QString description)
        : std::runtime_error((source + QStringLiteral(": ") + description).toStdString())
        , m_number(number)
        , m_source(std::move(source))
        , m_description(std::move(description))
    {
    }

    int number() const { return m_number; }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }

private:
    int m_number;
    QString m_source;
    QString m_description;
};
