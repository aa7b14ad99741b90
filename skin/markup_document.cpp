/*
 * Keeps a markup text and a tree of its elements in step, so that the text can be edited in place
 * without parsing it all again. Each node holds the offsets of its first '<' and last '>' in
 * text_, both inclusive; content is cut from text_ on demand, while names and attributes are
 * copied into the node. An edit checks the length limit, splices text_, and then moves the offsets
 * of the elements behind and around the change. nodes_ owns the nodes and the tree links are plain
 * pointers, so Load ends the life of all earlier nodes and SetNodeText that of the node's old
 * descendants.
 */
#include "markup_document.h"

#include "markup_text.h"
#include "text.h"

#include <algorithm>
#include <unordered_set>

namespace tidewell {

namespace {

constexpr auto npos = std::u16string_view::npos;
constexpr std::u16string_view kLineBreak = u"\r\n";

std::u16string_view Trim(std::u16string_view text) {
    return TrimWhite(text);
}

// Folds one character to one character, so an offset found in the lowered copy is valid in the
// original too.
std::u16string Lowered(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = FoldCase(c);
    return out;
}

bool IsQuote(char16_t c) {
    return c == u'"' || c == u'\'';
}

// Characters that would end or split a tag if a name written into the text held them.
bool BreaksTag(std::u16string_view name) {
    for (char16_t c : name)
        if (c == u'<' || c == u'>' || c == u'/' || c == u'=' || IsQuote(c) || c == u' ' ||
            (c >= 0x09 && c <= 0x0D))
            return true;
    return false;
}

// Visits first, its following siblings and all their descendants in text order, without recursion, skipping
// the subtree of skipped. Needs consistent parent links.
template <typename Visit> void Walk(MarkupNode* first, const MarkupNode* skipped, Visit visit) {
    if (first == nullptr)
        return;
    // The walk ends when climbing comes back to this parent; for top-level nodes it is null, and
    // the climb then ends at null.
    const MarkupNode* top = first->Parent();
    MarkupNode* node = first;
    while (node != nullptr) {
        const bool enter = node != skipped;
        if (enter)
            visit(node);
        if (enter && node->FirstChild() != nullptr) {
            node = node->FirstChild();
            continue;
        }
        // No way down is left, so climb to the nearest ancestor that has a next sibling. The
        // visitor may change offsets but must not free nodes or change links, because they are
        // read after the visit.
        while (node != nullptr && node->NextSibling() == nullptr) {
            node = node->Parent();
            if (node == top)
                return;
        }
        if (node != nullptr)
            node = node->NextSibling();
    }
}

// The attribute text of an open tag: name=value pairs, values quoted with " or ' or ending at a blank.
std::vector<MarkupAttribute> ParseAttributes(std::u16string_view rest) {
    std::vector<MarkupAttribute> attributes;
    rest = Trim(rest);
    while (!rest.empty()) {
        // Whatever follows the last pair without a '=' is dropped: a=1 b gives only a.
        const std::size_t equals = rest.find(u'=');
        if (equals == npos)
            break;
        MarkupAttribute attribute;
        attribute.name = std::u16string(rest.substr(0, equals));
        rest = Trim(rest.substr(equals + 1));
        const bool quoted = !rest.empty() && IsQuote(rest.front());
        const char16_t delimiter = quoted ? rest.front() : u' ';
        // The search for a closing quote starts behind the opening one. When there is no
        // delimiter, the value takes all the rest.
        const std::size_t close = rest.find(delimiter, quoted ? 1 : 0);
        std::u16string_view value = close == npos ? rest : rest.substr(0, close);
        if (quoted)
            value.remove_prefix(1);
        // The value is stored still encoded, as it stands in the text; GetAttribute and FindNodes
        // decode it when they read it.
        attribute.value = std::u16string(Trim(value));
        rest = close == npos ? std::u16string_view{} : Trim(rest.substr(close + 1));
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// Parse's working record of one tag; lt and gt are the offsets of its '<' and '>'.
struct Tag {
    std::u16string name;
    std::int32_t lt = 0;
    std::int32_t gt = 0;
    bool selfClosing = false;
    std::vector<MarkupAttribute> attributes;
    // Null until the tag is matched or found self-closing. An open tag still without an element
    // after both passes is left out of the tree.
    MarkupNode* element = nullptr;
};

// The position of the first '>' at or after from, inside [from, end]; npos when there is none.
std::size_t FindTagEnd(std::u16string_view text, std::size_t from, std::size_t end) {
    const std::size_t at = text.find(u'>', from);
    return at != npos && at <= end ? at : npos;
}

} // namespace

MarkupDocument::~MarkupDocument() = default;

// Each node is allocated on its own, so pointers to it stay good when nodes_ grows.
MarkupNode* MarkupDocument::NewNode() {
    nodes_.push_back(std::make_unique<MarkupNode>());
    nodes_.back()->owner_ = this;
    return nodes_.back().get();
}

void MarkupDocument::Load(std::u16string_view text) {
    root_ = nullptr;
    nodes_.clear();
    text_ = std::u16string(text);
    // A longer text is kept but gets no elements.
    if (text_.size() <= kMaxTextLength)
        root_ = Parse(text_);
}

// Four passes: the tags, the matching of close tags to open tags, the self-closing elements, the tree.
MarkupNode* MarkupDocument::Parse(std::u16string_view text) {
    // Both lists fill in text order and so are sorted by lt, which the binary search and the tree
    // pass rely on.
    std::vector<Tag> opens;
    std::vector<Tag> closes;

    std::size_t lt = text.find(u'<');
    std::size_t gt = text.find(u'>');
    while (lt != npos && gt != npos && gt > lt) {
        const std::u16string_view tag = text.substr(lt, gt - lt + 1);
        const std::size_t length = tag.size();
        std::size_t nameStart = npos;
        bool close = false;
        bool restarted = false;
        for (std::size_t i = 1; i < length; ++i) {
            if (tag[i] == u'<') {
                // A '<' inside: the tag starts again there.
                lt += i;
                gt = text.find(u'>', lt);
                restarted = true;
                break;
            }
            // The first character that is not a space decides: a '/' makes it a close tag whose
            // name starts behind it, anything else starts an open tag's name. Later slashes do not
            // count here.
            if (nameStart == npos && tag[i] != u' ') {
                nameStart = i;
                if (tag[i] == u'/') {
                    close = true;
                    nameStart = i + 1;
                }
            }
        }
        if (restarted)
            continue;

        // The last character is the '>', so a name start always exists and lies at most on it.
        const std::u16string_view body = tag.substr(nameStart, length - 1 - nameStart);
        Tag record;
        record.lt = static_cast<std::int32_t>(lt);
        record.gt = static_cast<std::int32_t>(gt);
        if (close) {
            const std::u16string_view name = Trim(body);
            // Close tags such as </> and </a/> are ignored. Since no empty name gets into closes,
            // an open tag without a name, such as <>, can never be matched.
            if (!name.empty() && name.find(u'/') == npos) {
                record.name = std::u16string(name);
                closes.push_back(std::move(record));
            }
        } else {
            // With <a x="1" /> the body is a x="1" / without the '>': the name is a, the trailing
            // '/' marks the tag self-closing and is cut off, and x="1" goes to ParseAttributes.
            const std::size_t blank = body.find(u' ');
            if (blank != npos) {
                record.name = std::u16string(body.substr(0, blank));
                std::u16string_view attributes = Trim(body.substr(blank + 1));
                if (!attributes.empty() && attributes.back() == u'/') {
                    record.selfClosing = true;
                    attributes.remove_suffix(1);
                }
                record.attributes = ParseAttributes(attributes);
            } else {
                std::u16string_view name = Trim(body);
                if (!name.empty() && name.back() == u'/') {
                    record.selfClosing = true;
                    name.remove_suffix(1);
                }
                record.name = std::u16string(name);
            }
            // A declaration such as <?xml version="1.0"?> also lands here as an open tag; no close
            // tag carries its name, so it gets no element.
            opens.push_back(std::move(record));
        }

        lt = text.find(u'<', gt + 1);
        gt = lt == npos ? npos : text.find(u'>', lt);
    }

    // Each close tag takes the nearest free open tag of its name before it.
    for (const Tag& closeTag : closes) {
        // Finds the first open tag behind the close tag; the reverse loop then goes backwards from
        // the one before it.
        auto after = std::lower_bound(opens.begin(), opens.end(), closeTag.lt,
                                      [](const Tag& open, std::int32_t at) { return open.lt < at; });
        for (auto it = std::make_reverse_iterator(after); it != opens.rend(); ++it) {
            // In <a><a></a></a> the first close tag takes the inner open tag at 3, giving 3 … 9.
            // The second finds that one taken and goes on to the outer tag, giving 0 … 13.
            if (it->element != nullptr || it->selfClosing || !EqualsIgnoringCase(it->name, closeTag.name))
                continue;
            MarkupNode* node = NewNode();
            node->name_ = it->name;
            node->start_ = it->lt;
            node->end_ = closeTag.gt;
            node->attributes_ = std::move(it->attributes);
            it->element = node;
            break;
        }
    }
    // Self-closing tags get their nodes only now, but the tree pass goes through opens, so the
    // order in which nodes were made does not matter.
    for (Tag& open : opens) {
        if (!open.selfClosing)
            continue;
        MarkupNode* node = NewNode();
        node->name_ = open.name;
        node->start_ = open.lt;
        node->end_ = open.gt;
        node->attributes_ = std::move(open.attributes);
        open.element = node;
    }

    // Each element goes inside the one before it when that one contains it, else beside the nearest of that
    // one's ancestors whose parent contains it.
    MarkupNode* first = nullptr;
    MarkupNode* previous = nullptr;
    // Text order puts a container before what it contains. In <a><b/><c/></a>, b lies inside a and
    // becomes its first child; c does not lie inside b, but b's parent contains it, so it becomes
    // b's sibling.
    for (const Tag& open : opens) {
        MarkupNode* node = open.element;
        if (node == nullptr)
            continue;
        if (previous == nullptr) {
            first = node;
        } else if (previous->start_ < node->start_ && node->end_ < previous->end_) {
            previous->firstChild_ = node;
            node->parent_ = previous;
        } else {
            // Elements that overlap without one containing the other also end up side by side: in
            // <a><b></a></b>, a is 0 … 9 and b is 3 … 13, so b follows a.
            MarkupNode* sibling = previous;
            while (sibling->parent_ != nullptr &&
                   !(sibling->parent_->start_ < node->start_ && node->end_ < sibling->parent_->end_))
                sibling = sibling->parent_;
            // previous and its ancestors are each the last of their level so far, so this link is
            // still free and no sibling is lost.
            sibling->nextSibling_ = node;
            node->prevSibling_ = sibling;
            node->parent_ = sibling->parent_;
        }
        previous = node;
    }
    return first;
}

// Follows names separated by backslashes, ignoring case, and returns every element the last name
// matches. The first name is looked for among the parent's children, or at the top level when the
// parent is null or has none.
std::vector<MarkupNode*> MarkupDocument::FindPath(MarkupNode* parent, std::u16string_view path) const {
    std::vector<std::u16string_view> segments;
    for (std::size_t from = 0;;) {
        const std::size_t slash = path.find(u'\\', from);
        segments.push_back(Trim(path.substr(from, slash == npos ? npos : slash - from)));
        if (slash == npos)
            break;
        from = slash + 1;
    }
    const std::size_t count = segments.size();
    // The rest after a segment counts as empty when only blanks follow its backslash.
    auto isLast = [&](std::size_t depth) {
        return depth + 1 == count || (depth + 2 == count && segments.back().empty());
    };

    std::vector<MarkupNode*> found;
    if (parent != nullptr && !Owns(parent))
        return found;
    // A segment that meets an element without children searches the top level again. Every such search at one
    // depth gives the same elements, so it runs once: repeating it could only list them again, without bound.
    std::vector<bool> topLevelSearched(count, false);
    // Each call moves on by one segment, so the recursion is as deep as the path is long, however
    // deep the tree is.
    auto search = [&](auto& self, MarkupNode* chain, std::size_t depth) -> void {
        // An empty segment in the middle, as in a\\b, matches nothing.
        if (segments[depth].empty())
            return;
        for (MarkupNode* node = chain; node != nullptr; node = node->nextSibling_) {
            if (!EqualsIgnoringCase(node->name_, segments[depth]))
                continue;
            if (isLast(depth)) {
                found.push_back(node);
            } else if (node->firstChild_ != nullptr) {
                self(self, node->firstChild_, depth + 1);
            } else if (!topLevelSearched[depth + 1]) {
                topLevelSearched[depth + 1] = true;
                self(self, root_, depth + 1);
            }
        }
    };
    search(search, parent != nullptr && parent->firstChild_ != nullptr ? parent->firstChild_ : root_, 0);
    return found;
}

// Finds the elements on the path and keeps those that meet all conditions, given as name=value
// lines separated by CR LF. One malformed line empties the whole result instead of being ignored.
std::vector<MarkupNode*> MarkupDocument::FindNodes(std::u16string_view path, std::u16string_view conditions,
                                                   MarkupNode* parent) const {
    if (path.empty())
        return {};
    std::vector<MarkupNode*> found = FindPath(parent, path);
    if (found.empty() || conditions.empty())
        return found;

    struct Condition {
        std::u16string_view name;
        std::u16string_view value;
    };
    std::vector<Condition> lines;
    for (std::size_t from = 0;;) {
        const std::size_t end = conditions.find(kLineBreak, from);
        const std::u16string_view line = conditions.substr(from, end == npos ? npos : end - from);
        // The first '=' splits the line, so a value may hold others. A line break after the last
        // condition leaves an empty line, which has no '=' and so yields no result.
        const std::size_t equals = line.find(u'=');
        if (equals == npos)
            return {};
        Condition condition{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
        if (condition.name.empty() || condition.value.empty())
            return {};
        lines.push_back(condition);
        if (end == npos)
            break;
        from = end + kLineBreak.size();
    }

    // The stored value is decoded before comparing, so conditions are given in plain text. Any
    // attribute of that name may satisfy one, while GetAttribute looks only at the first.
    auto holds = [](const MarkupNode* node, const Condition& condition) {
        for (const MarkupAttribute& attribute : node->attributes_)
            if (EqualsIgnoringCase(attribute.name, condition.name) &&
                EqualsIgnoringCase(DecodeMarkupText(attribute.value), condition.value))
                return true;
        return false;
    };
    std::erase_if(found, [&](const MarkupNode* node) {
        return !std::all_of(lines.begin(), lines.end(), [&](const Condition& c) { return holds(node, c); });
    });
    return found;
}

// Finds the inclusive offsets between an element's open and close tags. In <a>hi</a> they are 3
// and 4; in <a></a> they are 3 and 2, so last being one less than first means empty content.
// Callers must look at valid before the offsets.
MarkupDocument::InnerRange MarkupDocument::ContentRange(const MarkupNode& node) const {
    InnerRange range;
    if (!Usable(node))
        return range;
    const auto start = static_cast<std::size_t>(node.start_);
    const auto end = static_cast<std::size_t>(node.end_);
    const std::size_t openEnd = FindTagEnd(text_, start, end);
    if (openEnd == npos)
        return range;
    range.valid = true;
    if (openEnd == end)
        return range; // self-closing: (-1, -1)
    // The last '<' before the element's end starts its close tag, even when children stand in
    // between.
    const std::size_t closeStart = std::u16string_view(text_).substr(0, end).rfind(u'<');
    if (closeStart == npos || closeStart <= openEnd) {
        range.valid = false;
        return range;
    }
    range.first = static_cast<std::int32_t>(openEnd + 1);
    range.last = static_cast<std::int32_t>(closeStart - 1);
    return range;
}

// Returns true with an empty text for an element that is self-closing or has no content; false
// means that the node is not this document's or has no valid range. Child tags count as part of
// the content.
bool MarkupDocument::GetNodeText(const MarkupNode* node, std::u16string& text) const {
    text.clear();
    if (!Owns(node))
        return false;
    const InnerRange range = ContentRange(*node);
    if (!range.valid)
        return false;
    if (range.first < 0 || range.last < range.first)
        return true;
    const std::u16string_view content =
        Trim(std::u16string_view(text_).substr(range.first, range.last - range.first + 1));
    if (!content.empty())
        text = DecodeMarkupText(content);
    return true;
}

// Frees first, its following siblings and everything below them. The nodes are collected before
// any is freed, because the walk needs their links. The caller must replace its own pointer to
// first.
void MarkupDocument::FreeSubtrees(MarkupNode* first) {
    std::unordered_set<const MarkupNode*> doomed;
    Walk(first, nullptr, [&](MarkupNode* node) { doomed.insert(node); });
    std::erase_if(nodes_,
                  [&](const std::unique_ptr<MarkupNode>& node) { return doomed.count(node.get()) != 0; });
}

// Replaces the whole content, children included. Without escape, tags in the new text become child
// elements.
bool MarkupDocument::SetNodeText(MarkupNode* node, std::u16string_view rawText, bool escape) {
    if (!Owns(node))
        return false;
    std::u16string text = escape && !rawText.empty() ? EncodeMarkupText(rawText) : std::u16string(rawText);
    const InnerRange range = ContentRange(*node);
    if (!range.valid)
        return false;
    const bool selfClosing = range.first < 0;
    const bool emptyContent = !selfClosing && range.last < range.first;
    // Blank text for an element that is already empty succeeds without a change, so <a/> keeps its
    // short form.
    if (Trim(text).empty() && (selfClosing || emptyContent))
        return true;
    // Content stands on lines of its own, so hi becomes 6 characters with its two line breaks. An
    // empty text stays empty and leaves just the two tags.
    if (!text.empty()) {
        if (!text.starts_with(kLineBreak))
            text.insert(0, kLineBreak);
        if (!text.ends_with(kLineBreak))
            text.append(kLineBreak);
    }

    const std::int32_t oldEnd = node->end_;
    std::int32_t growth = 0;
    std::int32_t contentStart = 0;
    if (selfClosing) {
        // <name .../> becomes <name ...> text </name> followed by a line break; the '/' goes.
        const std::u16string closeTag = u"</" + node->name_ + u">";
        std::u16string tag = text_.substr(node->start_, node->end_ - node->start_ + 1);
        const std::size_t slash = tag.rfind(u'/');
        if (slash == npos)
            return false;
        tag.erase(slash, 1);
        contentStart = node->start_ + static_cast<std::int32_t>(tag.size());
        tag += text;
        tag += closeTag;
        tag += kLineBreak;
        // The limit is tested before the text or any offset changes, so a refused edit leaves the
        // document as it was.
        if (text_.size() - (oldEnd - node->start_ + 1) + tag.size() > kMaxTextLength)
            return false;
        text_.replace(node->start_, oldEnd - node->start_ + 1, tag);
        // The line break behind the close tag is not part of the element. Setting hi in <a/> turns
        // 4 characters into 15: the end moves from 3 to 12, by 6 + 4 - 1, while the text behind
        // moves by 11.
        node->end_ += static_cast<std::int32_t>(text.size() + closeTag.size()) - 1;
        growth = static_cast<std::int32_t>(text.size() + closeTag.size() + kLineBreak.size()) - 1;
    } else {
        const std::int32_t oldLength = emptyContent ? 0 : range.last - range.first + 1;
        if (text_.size() - oldLength + text.size() > kMaxTextLength)
            return false;
        text_.replace(range.first, oldLength, text);
        growth = static_cast<std::int32_t>(text.size()) - oldLength;
        node->end_ += growth;
        contentStart = range.first;
    }

    // Uses the end from before the edit, because the other nodes still hold old offsets. The
    // edited node is left out, its own end being adjusted already.
    ShiftPositionsAfter(node, oldEnd, growth);

    // The old children must go before firstChild_ is overwritten, as it is the only way to reach
    // them. Pointers to them held elsewhere are invalid from here on.
    FreeSubtrees(node->firstChild_);
    node->firstChild_ = Parse(text);
    // The new children hang below the node, so that walks over the tree reach them and can climb back.
    for (MarkupNode* child = node->firstChild_; child != nullptr; child = child->nextSibling_)
        child->parent_ = node;
    // Parse counted from the start of the new content. With <b/> put into <a></a>, b is at 2 … 5
    // there, and adding contentStart 3 makes it 5 … 8.
    Walk(node->firstChild_, nullptr, [&](MarkupNode* child) {
        child->start_ += contentStart;
        child->end_ += contentStart;
    });
    return true;
}

// Reads the node's own list, not the text. True with an empty value also covers an attribute that
// is not there; false means a foreign node or an empty name.
bool MarkupDocument::GetAttribute(const MarkupNode* node, std::u16string_view name,
                                  std::u16string& value) const {
    value.clear();
    if (!Owns(node) || name.empty())
        return false;
    for (const MarkupAttribute& attribute : node->attributes_)
        if (EqualsIgnoringCase(attribute.name, name)) {
            if (!attribute.value.empty())
                value = DecodeMarkupText(attribute.value);
            break;
        }
    return true;
}

// Overwrites the value in the open tag, or adds the attribute when the tag lacks it, and keeps the
// node's list in step. An empty value is refused, so this cannot clear an attribute.
bool MarkupDocument::SetAttribute(MarkupNode* node, std::u16string_view name, std::u16string_view rawValue) {
    if (!Owns(node) || name.empty() || rawValue.empty() || BreaksTag(name))
        return false;
    const std::u16string value = EncodeMarkupText(rawValue);
    if (!Usable(*node))
        return false;
    // Only the open tag is searched, so that an attribute of a child or the content is never taken for the
    // element's own.
    const std::size_t openEnd = FindTagEnd(text_, node->start_, node->end_);
    if (openEnd == npos)
        return false;
    const std::u16string tag =
        Lowered(std::u16string_view(text_).substr(node->start_, openEnd - node->start_ + 1));
    const std::u16string wanted = Lowered(name);
    const std::size_t tagEnd = tag.size() - 1; // the '>'

    std::size_t valueStart = npos;
    std::size_t valueEnd = npos;
    for (std::size_t from = 0;;) {
        const std::size_t at = tag.find(wanted, from);
        if (at == npos || at + wanted.size() > tagEnd)
            break;
        from = at + 1;
        // The name must follow a space or a quote, or x would be found at the end of max=.
        if (at != 0 && tag[at - 1] != u' ' && !IsQuote(tag[at - 1]))
            continue;
        const std::u16string_view before = std::u16string_view(tag).substr(0, at);
        // An odd number of either quote before the match means that it lies inside a quoted value,
        // as x does in <a t="b x=1">.
        if (std::count(before.begin(), before.end(), u'\'') % 2 != 0 ||
            std::count(before.begin(), before.end(), u'"') % 2 != 0)
            continue;
        std::size_t i = at + wanted.size();
        while (i < tagEnd && tag[i] == u' ')
            ++i;
        // Only a name followed by '=' counts, which also rejects a longer name that merely begins
        // with the wanted one, such as wider for wide.
        if (i >= tagEnd || tag[i] != u'=')
            continue;
        ++i;
        while (i < tagEnd && tag[i] == u' ')
            ++i;
        char16_t delimiter = u' ';
        if (i < tagEnd && IsQuote(tag[i]))
            delimiter = tag[i++];
        valueStart = i;
        valueEnd = tagEnd;
        for (std::size_t k = i; k < tagEnd; ++k)
            if (tag[k] == delimiter || tag[k] == u'/') {
                valueEnd = k;
                break;
            }
        break;
    }

    const std::int32_t oldEnd = node->end_;
    std::int32_t growth = 0;
    if (valueStart != npos) {
        const std::size_t oldLength = valueEnd - valueStart;
        if (text_.size() - oldLength + value.size() > kMaxTextLength)
            return false;
        text_.replace(node->start_ + valueStart, oldLength, value);
        // GetAttribute and FindNodes read this list, so it must change along with the text.
        for (MarkupAttribute& attribute : node->attributes_)
            if (EqualsIgnoringCase(attribute.name, name)) {
                attribute.value = value;
                break;
            }
        // Both lengths are made signed first, because a shorter value gives negative growth: 10
        // replaced by 5 gives -1.
        growth = static_cast<std::int32_t>(value.size()) - static_cast<std::int32_t>(oldLength);
    } else {
        // New attributes go straight after the element name, before the existing ones.
        const std::u16string elementName = Lowered(node->name_);
        // The search starts behind the '<'. Adding x with value 1 to <a/> inserts 6 characters at
        // offset 2, giving <a x="1"/>.
        const std::size_t at = tag.find(elementName, 1);
        if (at == npos || at + elementName.size() > tagEnd)
            return false;
        const std::u16string piece = u" " + std::u16string(name) + u"=\"" + value + u"\"";
        if (text_.size() + piece.size() > kMaxTextLength)
            return false;
        text_.insert(node->start_ + at + elementName.size(), piece);
        node->attributes_.push_back({std::u16string(name), std::u16string(Trim(value))});
        growth = static_cast<std::int32_t>(piece.size());
    }

    // All descendants lie behind the open tag, so both their ends move by the full growth.
    // ShiftPositionsAfter leaves out this subtree, so it has to be done here.
    Walk(node->firstChild_, nullptr, [&](MarkupNode* child) {
        child->start_ += growth;
        child->end_ += growth;
    });
    ShiftPositionsAfter(node, oldEnd, growth);
    node->end_ += growth;
    return true;
}

// Moves the offsets outside the edited element. Elements behind it move as a whole, its ancestors
// only grow at the end, and those before it stay. With oldEnd 3 and growth 11, a sibling at 4 … 7
// goes to 15 … 18.
void MarkupDocument::ShiftPositionsAfter(const MarkupNode* edited, std::int32_t oldEnd, std::int32_t growth) {
    if (growth == 0)
        return;
    Walk(root_, edited, [&](MarkupNode* other) {
        if (other->start_ > oldEnd)
            other->start_ += growth;
        if (other->end_ > oldEnd)
            other->end_ += growth;
    });
}

// Appends an empty element as the parent's last child, or as the last top-level element when the
// parent is null. Each null result comes before any change to the text or the tree.
MarkupNode* MarkupDocument::AddChild(MarkupNode* parent, std::u16string_view rawName) {
    const std::u16string_view name = Trim(rawName);
    if (name.empty() || BreaksTag(name) || (parent != nullptr && (!Owns(parent) || !Usable(*parent))))
        return nullptr;

    const std::u16string tags = u"<" + std::u16string(name) + u"></" + std::u16string(name) + u">";
    std::u16string fragment;
    std::int32_t relativeStart = 0;
    std::size_t at = 0;
    MarkupNode* lastChild = nullptr;
    MarkupNode* lastTopLevel = nullptr;
    if (parent != nullptr) {
        for (lastChild = parent->firstChild_; lastChild != nullptr && lastChild->nextSibling_ != nullptr;)
            lastChild = lastChild->nextSibling_;
        if (lastChild != nullptr) {
            // Goes right behind the last child, so text between that child and the parent's close
            // tag stays behind the new element.
            fragment = std::u16string(kLineBreak) + tags;
            at = static_cast<std::size_t>(lastChild->end_) + 1;
        } else {
            // Before the parent's close tag; a self-closing parent has none.
            const std::u16string_view inside =
                std::u16string_view(text_).substr(parent->start_ + 1, parent->end_ - parent->start_);
            const std::size_t closeTag = inside.rfind(u'<');
            if (closeTag == npos)
                return nullptr;
            fragment = std::u16string(kLineBreak) + tags + std::u16string(kLineBreak);
            at = parent->start_ + 1 + closeTag;
        }
        // Skips the two characters of the line break, so that the element's start is its '<'.
        relativeStart = 2;
    } else if (root_ != nullptr) {
        for (lastTopLevel = root_; lastTopLevel->nextSibling_ != nullptr;)
            lastTopLevel = lastTopLevel->nextSibling_;
        fragment = std::u16string(kLineBreak) + tags;
        relativeStart = 2;
        at = static_cast<std::size_t>(lastTopLevel->end_) + 1;
    } else {
        relativeStart = text_.empty() ? 0 : 2;
        fragment = text_.empty() ? tags : std::u16string(kLineBreak) + tags;
        at = text_.size();
    }
    if (at > text_.size() || text_.size() + fragment.size() > kMaxTextLength)
        return nullptr;

    const auto point = static_cast<std::int32_t>(at);
    const auto length = static_cast<std::int32_t>(fragment.size());
    // Equality counts here, unlike in ShiftPositionsAfter, because the insertion point is the
    // first character that moves. The last sibling ends one before it and stays, while the
    // ancestors' ends grow. The new node is not linked yet, so it is not moved.
    Walk(root_, nullptr, [&](MarkupNode* other) {
        if (other->start_ >= point)
            other->start_ += length;
        if (other->end_ >= point)
            other->end_ += length;
    });
    text_.insert(at, fragment);

    MarkupNode* node = NewNode();
    node->name_ = std::u16string(name);
    node->parent_ = parent;
    node->start_ = point + relativeStart;
    // The end is inclusive. Adding b to <a></a> inserts 11 characters at 3, so b becomes 5 … 11
    // and the end of a goes from 6 to 17.
    node->end_ = point + relativeStart + static_cast<std::int32_t>(tags.size()) - 1;
    if (lastChild != nullptr) {
        lastChild->nextSibling_ = node;
        node->prevSibling_ = lastChild;
    } else if (parent != nullptr) {
        parent->firstChild_ = node;
    } else if (lastTopLevel != nullptr) {
        lastTopLevel->nextSibling_ = node;
        node->prevSibling_ = lastTopLevel;
    } else {
        root_ = node;
    }
    return node;
}

} // namespace tidewell
