#include "design/edits.h"

#include "design/filesetwriter.h"
#include "design/textcodec.h"

#include <algorithm>
#include <cstdlib>

namespace perechen::design {

bool applySpanEdits(std::string_view bytes, std::vector<SpanEdit> edits, std::string &out)
{
    std::stable_sort(edits.begin(), edits.end(), [](const SpanEdit &l, const SpanEdit &r) {
        return l.span.begin != r.span.begin ? l.span.begin < r.span.begin : l.span.end < r.span.end;
    });
    out.clear();
    std::size_t added = 0;
    for (const SpanEdit &e : edits)
        added += e.text.size();
    out.reserve(bytes.size() + added);
    std::size_t pos = 0;
    for (const SpanEdit &e : edits) {
        if (e.span.begin < pos || e.span.end < e.span.begin || e.span.end > bytes.size())
            return false;
        out.append(bytes, pos, e.span.begin - pos);
        out += e.text;
        pos = e.span.end;
    }
    out.append(bytes, pos, std::string_view::npos);
    return true;
}

namespace {

EditResult findComponent(const Design &design, std::string_view refDes, EditTarget &target)
{
    target = {};
    target.component = design.findComponent(refDes);
    return target.component < design.componentCount() ? EditResult::Ok : EditResult::NoComponent;
}

bool definedBytes(std::string_view text)
{
    return text.find(static_cast<char>(kCp1251Undefined)) == std::string_view::npos;
}

EditResult findAttribute(const Design &design, std::size_t index, std::string_view name, EditTarget &target)
{
    const std::size_t count = design.attributeCount(target.component);
    target.attribute = count;
    if (index < count && design.attributeName(target.component, index) == name) {
        target.attribute = index;
    } else {
        for (std::size_t a = 0; a < count && target.attribute == count; ++a) {
            if (design.attributeName(target.component, a) == name)
                target.attribute = a;
        }
    }
    return target.attribute < count ? EditResult::Ok : EditResult::NoAttribute;
}

} // namespace

EditResult checkAdd(const Design &design, std::string_view refDes, std::string_view name, std::string_view value,
                    EditTarget &target)
{
    if (const EditResult r = findComponent(design, refDes, target); r != EditResult::Ok)
        return r;
    if (name.empty() || !definedBytes(name))
        return EditResult::BadName;
    return definedBytes(value) ? EditResult::Ok : EditResult::BadValue;
}

EditResult checkModify(const Design &design, std::string_view refDes, std::size_t index, std::string_view name,
                       std::string_view value, EditTarget &target)
{
    if (const EditResult r = findComponent(design, refDes, target); r != EditResult::Ok)
        return r;
    // A file may hold an attribute without a name; no edit names it.
    if (name.empty())
        return EditResult::BadName;
    if (const EditResult r = findAttribute(design, index, name, target); r != EditResult::Ok)
        return r;
    const std::string &now = design.attributeValue(target.component, target.attribute);
    if (now == value) {
        target.unchanged = true;
        return EditResult::Ok;
    }
    // No text of the file stands behind a derived attribute: nothing is
    // written over.
    if (design.attributeDerived(target.component, target.attribute))
        return definedBytes(value) ? EditResult::Ok : EditResult::BadValue;
    // The file holds a text the record could only show in its readable
    // form: writing over it would lose it.
    if (!design.attributeValueHeld(target.component, target.attribute))
        return EditResult::BadValue;
    // The record shows the value shortened: replacing it would cut text
    // the user never saw.
    if (now.size() > kRecordValueBytes)
        return EditResult::ValueTooLong;
    // The name only finds the attribute; the value is written.
    return definedBytes(value) ? EditResult::Ok : EditResult::BadValue;
}

EditResult checkDelete(const Design &design, std::string_view refDes, std::size_t index, std::string_view name,
                       EditTarget &target)
{
    if (const EditResult r = findComponent(design, refDes, target); r != EditResult::Ok)
        return r;
    return findAttribute(design, index, name, target);
}

bool sameContent(const Design &a, const Design &b)
{
    if (a.componentCount() != b.componentCount())
        return false;
    for (std::size_t c = 0; c < a.componentCount(); ++c) {
        if (a.refDes(c) != b.refDes(c) || a.type(c) != b.type(c) || a.attributeCount(c) != b.attributeCount(c))
            return false;
        for (std::size_t i = 0; i < a.attributeCount(c); ++i) {
            if (a.attributeName(c, i) != b.attributeName(c, i) || a.attributeValue(c, i) != b.attributeValue(c, i)
                || a.attributeValueHeld(c, i) != b.attributeValueHeld(c, i)
                || a.attributeDerived(c, i) != b.attributeDerived(c, i))
                return false;
        }
    }
    return true;
}

bool writeVerified(const Design &edited, const Design *again, const std::vector<RenderedFile> &files,
                   std::string *error, const ReplaceGuard &guard)
{
    if (again == nullptr)
        return false;
    std::string names;
    for (const RenderedFile &f : files)
        names += (names.empty() ? "" : ", ") + f.path;
    if (!sameContent(edited, *again)) {
        if (error != nullptr)
            *error = "not saved: writing the edits into " + names
                     + " would change more of the design than they name; "
                     + (files.size() == 1 ? "the file is left as it was" : "the files are left as they were");
        return false;
    }
    FileSetWriter writer;
    writer.setGuard(guard);
    writer.setJournalBeside(edited.path());
    for (const RenderedFile &f : files) {
        std::string target = f.path;
        if (char *real = ::realpath(f.path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        if (!writer.add(target, f.bytes, error))
            return false;
    }
    return writer.commit(error);
}

} // namespace perechen::design
