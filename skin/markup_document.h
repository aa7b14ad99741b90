#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

class MarkupDocument;

struct MarkupAttribute {
    std::u16string name;
    std::u16string value; // escaped, as stored in the text
};

// One element of a MarkupDocument, owned by it. start is the position of the '<' that opens the element, end
// the position of the '>' that ends it (of the close tag, or of a self-closing tag); positions count UTF-16
// code units of the document text. A node lives until the next Load, or until its parent's content is set.
class MarkupNode {
public:
    const std::u16string& Name() const { return name_; }
    MarkupNode* Parent() const { return parent_; }
    MarkupNode* FirstChild() const { return firstChild_; }
    MarkupNode* PrevSibling() const { return prevSibling_; }
    MarkupNode* NextSibling() const { return nextSibling_; }
    std::int32_t Start() const { return start_; }
    std::int32_t End() const { return end_; }
    const std::vector<MarkupAttribute>& Attributes() const { return attributes_; }

private:
    friend class MarkupDocument;

    const MarkupDocument* owner_ = nullptr;
    std::u16string name_;
    MarkupNode* parent_ = nullptr;
    MarkupNode* firstChild_ = nullptr;
    MarkupNode* prevSibling_ = nullptr;
    MarkupNode* nextSibling_ = nullptr;
    std::int32_t start_ = 0;
    std::int32_t end_ = 0;
    std::vector<MarkupAttribute> attributes_;
};

// A small tag-and-attribute document: one UTF-16 text and a tree of elements that point into it. It knows
// elements, attributes and content, nothing else. Every edit changes the text in place and moves the
// positions of the nodes behind it, so the text is always the document's serialised form.
class MarkupDocument {
public:
    // Longer texts are kept but not parsed, and edits that would grow past it are refused, so that positions
    // always fit their 32-bit fields.
    static constexpr std::size_t kMaxTextLength = std::size_t(1) << 28;

    MarkupDocument() = default;
    MarkupDocument(const MarkupDocument&) = delete;
    MarkupDocument& operator=(const MarkupDocument&) = delete;
    ~MarkupDocument();

    // Replaces the text and rebuilds the tree. Malformed text never fails: unmatched open tags give no
    // element and stray close tags are ignored.
    void Load(std::u16string_view text);
    std::u16string GetDocumentText() const { return text_; }
    const std::u16string& Text() const { return text_; }
    // The first top-level element; the others are its next siblings.
    MarkupNode* Root() const { return root_; }

    // The elements along a backslash-separated path of names, below parent (or from the top level), in text
    // order, depth first. A segment that meets an element without children is looked for at the top level.
    std::vector<MarkupNode*> FindPath(MarkupNode* parent, std::u16string_view path) const;
    // FindPath, keeping the elements that satisfy every CR LF-separated name=value line of conditions (names
    // and decoded values compared without regard to case). Empty when any line is malformed.
    std::vector<MarkupNode*> FindNodes(std::u16string_view path, std::u16string_view conditions,
                                       MarkupNode* parent) const;

    // The decoded, trimmed content; empty for a self-closing or empty element. False for a node that is not
    // this document's or has no usable content range.
    bool GetNodeText(const MarkupNode* node, std::u16string& text) const;
    // Replaces the content by text on lines of its own (escaped when asked); a self-closing element gets a
    // close tag. The new text is parsed for the node's new children.
    bool SetNodeText(MarkupNode* node, std::u16string_view text, bool escape);
    // The decoded value of the first attribute of that name; empty when there is none.
    bool GetAttribute(const MarkupNode* node, std::u16string_view name, std::u16string& value) const;
    // Replaces the attribute's value in the open tag, or inserts name="value" straight after the element's
    // name. The value is stored escaped. Refused for an empty value or a name that would break the tag.
    bool SetAttribute(MarkupNode* node, std::u16string_view name, std::u16string_view value);
    // Adds an empty element as the last child of parent, or at the top level. None for an empty name, a name
    // that would break the tags, or a self-closing parent.
    MarkupNode* AddChild(MarkupNode* parent, std::u16string_view name);

private:
    struct InnerRange {
        bool valid = false;
        std::int32_t first = -1;
        std::int32_t last = -1;
    };

    bool Owns(const MarkupNode* node) const { return node != nullptr && node->owner_ == this; }
    // Positions that still name a piece of the text. Edits next to crossed elements (<a><b></a></b>) can
    // leave the other element's positions meaningless; such a node is refused rather than read.
    bool Usable(const MarkupNode& node) const {
        return node.start_ >= 0 && node.start_ < node.end_ &&
               static_cast<std::size_t>(node.end_) < text_.size();
    }
    MarkupNode* NewNode();
    MarkupNode* Parse(std::u16string_view text);
    InnerRange ContentRange(const MarkupNode& node) const;
    void FreeSubtrees(MarkupNode* first);
    // Moves every position behind oldEnd, outside the edited node's subtree, by the text's growth.
    void ShiftPositionsAfter(const MarkupNode* edited, std::int32_t oldEnd, std::int32_t growth);

    std::u16string text_;
    MarkupNode* root_ = nullptr;
    std::vector<std::unique_ptr<MarkupNode>> nodes_;
};

} // namespace tidewell
