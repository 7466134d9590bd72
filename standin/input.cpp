/*
 * Turns values of a parsed JSON body into text, lists and search words, throwing Refusal with a
 * message for the user at the first one past its limit. The text and id readers share one
 * conversion, so a number passes for its text in both, while lists take strings only. The NUL
 * check and the surrogate step look at a whole body: they scan the sent bytes first and walk the
 * parsed tree only on a hit, so `sent` must be the bytes that `body` was parsed from. Nothing is
 * kept between calls.
 */
#include "input.h"

namespace standin {

namespace {
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    // 17 significant digits tell any two different doubles apart: 5 reads as "5", 0.1 as
    // "0.10000000000000001".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    // A missing key, null, a boolean, an array and an object all end here, so callers see them
    // alike as empty text.
    return QString();
}
} // namespace

QString boundedText(const QJsonObject &body, const QString &key, int maxChars)
{
    const QJsonValue v = body.value(key);
    // Measured before anything is copied out of the body.
    if (v.isString() && v.toString().size() > maxChars)
        throw Refusal(QStringLiteral("输入的内容太长（最多%1个字），请删减后重试").arg(maxChars));
    return textOf(v);
}

QString boundedId(const QJsonObject &body, const QString &key)
{
    const QJsonValue v = body.value(key);
    // Only strings are measured: a number's text at 17 digits has at most 24 characters, within
    // kId (64).
    if (v.isString() && v.toString().size() > bounds::kId)
        throw Refusal(QStringLiteral("请求中的编号格式不正确，请更新客户端后重试"));
    return textOf(v);
}

void checkListSize(const QJsonArray &array, int maxItems)
{
    if (array.size() > maxItems)
        throw Refusal(QStringLiteral("列表项太多（最多%1项），请删减后重试").arg(maxItems));
}

QStringList boundedTextList(const QJsonObject &body, const QString &key, int maxItems, int maxChars)
{
    const QJsonValue v = body.value(key);
    // A missing key is refused too, unlike in boundedText; an empty array passes and gives an
    // empty list.
    if (!v.isArray())
        throw Refusal(QStringLiteral("%1 必须是文本列表").arg(key.left(bounds::kId)));
    const QJsonArray array = v.toArray();
    // Comes before the reserve and the loop, so maxItems bounds both.
    checkListSize(array, maxItems);
    QStringList items;
    items.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isString())
            throw Refusal(QStringLiteral("%1 必须是文本列表").arg(key.left(bounds::kId)));
        if (item.toString().size() > maxChars)
            throw Refusal(QStringLiteral("列表中有内容太长（每项最多%1个字），请删减后重试").arg(maxChars));
        items << item.toString();
    }
    return items;
}

QStringList searchTerms(const QString &text)
{
    // ASCII white space separates the words, as it always has. The text is
    // read a word at a time and refused once past a bound: a flood of words
    // never has more than the bound copied out of it.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r')); };
    QStringList terms;
    // The first word's 1 cancels this: "ab cd" counts -1+1+2 = 2, then 2+1+2 = 5.
    int total = -1; // no blank before the first word
    const int size = text.size();
    for (int i = 0; i < size;) {
        while (i < size && blank(text.at(i)))
            ++i;
        const int start = i;
        while (i < size && !blank(text.at(i)))
            ++i;
        // Only trailing blanks were left; going on would add an empty word.
        if (i == start)
            break;
        if (i - start > bounds::kSearchTerm)
            throw Refusal(QStringLiteral("搜索条件太长（每个最多%1个字），请缩短后重试").arg(bounds::kSearchTerm));
        // Repeated words count as well, since they are dropped only further down. A word of 500
        // characters and a day range of 21 make 522, just the bound.
        total += 1 + i - start;
        if (total > bounds::kSearchText)
            throw Refusal(QStringLiteral("搜索内容太长（最多%1个字），请缩短后重试").arg(bounds::kSearchText));
        // Every word must hold: a word said again adds nothing but its cost,
        // which a row matching all of them pays once per word.
        const QString word = text.mid(start, i - start);
        if (!terms.contains(word))
            terms << word;
    }
    if (terms.isEmpty())
        throw Refusal(QStringLiteral("请输入至少1个搜索条件"));
    return terms;
}

const QString kNulRefusal = QStringLiteral("输入的内容含有空字符（NUL），请删除后重试");

namespace {
bool valueHoldsNul(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().contains(QChar(0));
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue &v) { return valueHoldsNul(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().contains(QChar(0)) || valueHoldsNul(it.value()))
                return true;
        }
    }
    return false;
}
} // namespace

bool holdsNul(const QByteArray &sent, const QJsonObject &body)
{
    // JSON writes a NUL as "\u0000" (a NUL byte there is no JSON at all).
    if (!sent.contains(QByteArrayLiteral("u0000")) && !sent.contains('\0'))
        return false;
    // The scan also hits harmless text, such as a plain "u0000" in a remark, so the parsed values
    // decide.
    return valueHoldsNul(body);
}

namespace {
bool escapesASurrogate(const QByteArray &sent)
{
    for (int at = sent.indexOf("\\u"); at >= 0 && at + 3 < sent.size(); at = sent.indexOf("\\u", at + 2)) {
        const char first = sent.at(at + 2);
        const char second = sent.at(at + 3);
        if ((first == 'd' || first == 'D') && ((second >= '8' && second <= '9') || (second >= 'a' && second <= 'f')
                                                  || (second >= 'A' && second <= 'F')))
            return true;
    }
    return false;
}

QString storedForm(const QString &text)
{
    const bool surrogates = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
    // A proper pair survives the round trip through UTF-8; a lone half becomes "?".
    return surrogates ? QString::fromUtf8(text.toUtf8()) : text;
}

QJsonValue settled(const QJsonValue &value)
{
    if (value.isString())
        return storedForm(value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &v : value.toArray())
            array.append(settled(v));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject from = value.toObject();
        // Keys that differ only in lone surrogates become one key, and the value inserted last
        // stays.
        for (auto it = from.begin(); it != from.end(); ++it)
            object.insert(storedForm(it.key()), settled(it.value()));
        return object;
    }
    return value;
}
} // namespace

void settleLoneSurrogates(const QByteArray &sent, QJsonObject *body)
{
    if (escapesASurrogate(sent))
        *body = settled(*body).toObject();
}

// Checks no length, unlike boundedText: bounding the result is left to the caller.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return QString();
}

void checkBusinessDay(const QDate &day)
{
    // Both end years are included, and a null date is refused as invalid, so an optional day must
    // be tested before the call.
    if (!day.isValid() || day.year() < 2000 || day.year() > 2100)
        throw Refusal(QStringLiteral("日期应在2000年到2100年之间"));
}

} // namespace standin
