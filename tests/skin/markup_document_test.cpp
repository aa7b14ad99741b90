/*
 * These tests pin down a markup tree whose nodes are only positions into one shared text. Each
 * case loads a text or builds one through AddChild, SetAttribute and SetNodeText, then checks both
 * the exact text and the tree printed by Describe. An edit changes the text in place and has to
 * shift the positions of the nodes around it, so ExpectConsistent tests every node against the
 * current text and ExpectReloadsTheSame parses that text afresh. The last cases cover the path and
 * condition searches, the text image index built on the document, and the number parsing it relies
 * on.
 */
#include "markup_document.h"
#include "markup_text.h"
#include "text.h"
#include "text_image_index.h"

#include <gtest/gtest.h>
#include <string>

namespace tidewell {
namespace {

// The tree as name[start,end](children) for every top-level element, separated by blanks.
std::string Describe(const MarkupNode* node) {
    // Siblings are walked in the loop and children by recursion. The blank goes in only once
    // something has been written, so neither the top level nor a child list begins with one, and a
    // null node gives an empty string.
    std::string out;
    for (; node != nullptr; node = node->NextSibling()) {
        if (!out.empty())
            out += ' ';
        out += ToUtf8(node->Name()) + "[" + std::to_string(node->Start()) + "," +
               std::to_string(node->End()) + "]";
        if (node->FirstChild() != nullptr)
            out += "(" + Describe(node->FirstChild()) + ")";
    }
    return out;
}

// Every node's positions point at its own '<' and '>', inside its parent, with parent links that agree.
void ExpectConsistent(const MarkupDocument& doc) {
    std::u16string_view text = doc.Text();
    // A lambda cannot name itself, so it receives itself as the first argument. The void return
    // type has to be spelled out: the recursive call needs it before it could be deduced, and the
    // ASSERT macros leave with a plain return.
    auto check = [&](auto& self, const MarkupNode* first, const MarkupNode* parent) -> void {
        for (const MarkupNode* node = first; node != nullptr; node = node->NextSibling()) {
            // These two are assertions because the next lines index the text with both positions.
            // A failure leaves only this level of the recursion; the levels above carry on with
            // their own siblings.
            ASSERT_LT(node->Start(), node->End());
            ASSERT_LT(static_cast<std::size_t>(node->End()), text.size());
            EXPECT_EQ(text[node->Start()], u'<');
            EXPECT_EQ(text[node->End()], u'>');
            EXPECT_EQ(node->Parent(), parent);
            if (parent != nullptr) {
                // Only parent and child are compared, both ends strictly. Siblings are not checked
                // against each other because crossed tags produce overlapping ones, such as a[0,9]
                // and b[3,13].
                EXPECT_LT(parent->Start(), node->Start());
                EXPECT_LT(node->End(), parent->End());
            }
            self(self, node->FirstChild(), node);
        }
    };
    check(check, doc.Root(), nullptr);
}

// A document built by the writer is its own serialised form: loading its text gives the same tree.
void ExpectReloadsTheSame(const MarkupDocument& doc) {
    MarkupDocument again;
    again.Load(doc.Text());
    EXPECT_EQ(Describe(again.Root()), Describe(doc.Root()));
}

// EXPECT is used here and in Attribute because the fatal ASSERT macros do not compile in a
// function that returns a value. After a failure the caller still gets whatever the text holds.
std::u16string NodeText(const MarkupDocument& doc, const MarkupNode* node) {
    std::u16string text;
    EXPECT_TRUE(doc.GetNodeText(node, text));
    return text;
}

std::u16string Attribute(const MarkupDocument& doc, const MarkupNode* node, std::u16string_view name) {
    std::u16string value;
    EXPECT_TRUE(doc.GetAttribute(node, name, value));
    return value;
}

// The positions can be counted from the text: the open tag of TextImage takes 0 to 10 and its line
// break 11 and 12, so Text starts at 13. Its 17-character tag and another line break put Image at
// 32, and Image's closing '>' falls on 61.
TEST(MarkupDocument, TheTextImageExampleWithItsExactPositions) {
    MarkupDocument doc;
    MarkupNode* textImage = doc.AddChild(nullptr, u"TextImage");
    MarkupNode* text = doc.AddChild(textImage, u"Text");
    ASSERT_TRUE(doc.SetAttribute(text, u"Value", u"OK"));
    MarkupNode* image = doc.AddChild(text, u"Image");
    ASSERT_TRUE(doc.SetAttribute(image, u"State", u"0"));
    // The last argument decides how the text is taken: true escapes markup characters so that they
    // stay plain text, false lets them through as new elements.
    ASSERT_TRUE(doc.SetNodeText(image, u"5", true));

    EXPECT_EQ(doc.GetDocumentText(), u"<TextImage>\r\n<Text Value=\"OK\">\r\n<Image "
                                     u"State=\"0\">\r\n5\r\n</Image>\r\n</Text>\r\n</TextImage>");
    EXPECT_EQ(Describe(doc.Root()), "TextImage[0,84](Text[13,70](Image[32,61]))");
    ExpectConsistent(doc);
    ExpectReloadsTheSame(doc);

    // The search has to return the very node that AddChild handed out, so nodes keep their
    // identity while later edits move their positions.
    std::vector<MarkupNode*> found = doc.FindNodes(u"TextImage\\Text", u"Value=OK", nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], text);
    EXPECT_EQ(NodeText(doc, found[0]->FirstChild()), u"5");
}

TEST(MarkupDocument, ParsingTable) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string tree;
    };
    // Both numbers are zero-based, the second being the '>' that ends the element. In the crossed
    // case a closes at 9 while b closes at 13, so b cannot lie inside a and becomes its sibling.
    // An open tag that is never closed leaves no node, and elements found after it go to the
    // enclosing one, as c goes to a.
    const Case cases[] = {
        {"self-closing child", u"<a><b/></a>", "a[0,10](b[3,6])"},
        {"close tag in another case", u"<a>x</A>", "a[0,7]"},
        {"crossed tags are siblings", u"<a><b></a></b>", "a[0,9] b[3,13]"},
        {"each close tag takes the nearest open tag", u"<a><a></a></a>", "a[0,13](a[3,9])"},
        {"unmatched open tag vanishes", u"<a><b x=\"1\"><c></c></a>", "a[0,22](c[12,18])"},
        {"stray close tag is ignored", u"</x><a></a>", "a[4,10]"},
        {"a '<' inside a tag starts it again", u"<a <b></b>", "b[3,9]"},
        {"blanks before the name", u"< a></a>", "a[0,7]"},
        {"close tag with a slash in its name", u"<a></a/b>", ""},
        {"text around the elements", u"lead <a>x</a> tail", "a[5,12]"},
        {"no tag at all", u"just > text <", ""},
        {"empty text", u"", ""},
        {"three levels and siblings", u"<r><p><q/></p><s></s></r><t/>",
         "r[0,24](p[3,13](q[6,9]) s[14,20]) t[25,28]"},
    };
    for (const Case& c : cases) {
        MarkupDocument doc;
        doc.Load(c.text);
        EXPECT_EQ(Describe(doc.Root()), c.tree) << c.name;
        // Tags that give no node still stay in the text; loading drops nothing from it.
        EXPECT_EQ(doc.Text(), c.text) << c.name;
        ExpectConsistent(doc);
    }
}

TEST(MarkupDocument, ContentAndSelfClosingElements) {
    MarkupDocument doc;
    doc.Load(u"<a>x</A><b/><c> \r\n </c>");
    const MarkupNode* a = doc.Root();
    const MarkupNode* b = a->NextSibling();
    const MarkupNode* c = b->NextSibling();
    // Content that is nothing but blanks and line breaks reads as empty, just like that of a
    // self-closing element, and reading it still succeeds.
    EXPECT_EQ(NodeText(doc, a), u"x");
    EXPECT_EQ(NodeText(doc, b), u"");
    EXPECT_TRUE(b->Attributes().empty());
    EXPECT_EQ(NodeText(doc, c), u"");
    // The string starts out filled to show that a refused read clears it instead of leaving the
    // old value behind.
    std::u16string text = u"left";
    EXPECT_FALSE(doc.GetNodeText(nullptr, text));
    EXPECT_TRUE(text.empty());
    MarkupDocument other;
    other.Load(u"<z></z>");
    // A node belongs to the document that made it. Its positions mean nothing in another text, so
    // a foreign node is refused like a null one.
    EXPECT_FALSE(doc.GetNodeText(other.Root(), text));
}

TEST(MarkupDocument, AttributeQuoting) {
    MarkupDocument doc;
    doc.Load(u"<e x=\"1\" y='2' z=3 w = \"4\" q=\"a b\" r='it\"s'/>");
    const MarkupNode* e = doc.Root();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Attribute(doc, e, u"x"), u"1");
    EXPECT_EQ(Attribute(doc, e, u"Y"), u"2");
    EXPECT_EQ(Attribute(doc, e, u"z"), u"3");
    EXPECT_EQ(Attribute(doc, e, u"w"), u""); // its name is "w " with the blank
    EXPECT_EQ(Attribute(doc, e, u"w "), u"4");
    EXPECT_EQ(Attribute(doc, e, u"q"), u"a b");
    EXPECT_EQ(Attribute(doc, e, u"r"), u"it\"s");
    std::u16string value;
    // Only an empty name or a null node makes the call fail. A name that no attribute has, like
    // the bare "w" above, succeeds with an empty value, so the result does not tell whether the
    // attribute exists.
    EXPECT_FALSE(doc.GetAttribute(e, u"", value));
    EXPECT_FALSE(doc.GetAttribute(nullptr, u"x", value));
}

TEST(MarkupDocument, EscapedValuesSurviveARoundTripThroughTheText) {
    // The sample holds all five escaped characters, including a complete looking tag, so a missed
    // escape would show up as an extra child or a cut value after reloading.
    const std::u16string tricky = u"a/b <c> \"d\" 'e'";
    MarkupDocument doc;
    MarkupNode* node = doc.AddChild(nullptr, u"Text");
    ASSERT_TRUE(doc.SetAttribute(node, u"Value", tricky));
    ASSERT_TRUE(doc.SetNodeText(node, tricky, true));
    const std::u16string escaped = EncodeMarkupText(tricky);
    EXPECT_EQ(escaped.find_first_of(u"\"'<>/"), std::u16string::npos);
    EXPECT_EQ(doc.Text(), u"<Text Value=\"" + escaped + u"\">\r\n" + escaped + u"\r\n</Text>");
    EXPECT_EQ(Attribute(doc, node, u"Value"), tricky);
    EXPECT_EQ(NodeText(doc, node), tricky);
    ExpectConsistent(doc);

    MarkupDocument again;
    again.Load(doc.Text());
    ASSERT_NE(again.Root(), nullptr);
    // Had the "<c>" in the value or the content been parsed as a tag, the positions or the
    // children would differ here.
    EXPECT_EQ(again.Root()->FirstChild(), nullptr);
    EXPECT_EQ(Attribute(again, again.Root(), u"value"), tricky);
    EXPECT_EQ(NodeText(again, again.Root()), tricky);
    // Conditions are compared with the decoded value, so the caller passes plain text and not its
    // escaped form.
    EXPECT_EQ(again.FindNodes(u"Text", u"Value=" + tricky, nullptr).size(), 1u);
}

TEST(MarkupDocument, EscapeSequences) {
    // Each character becomes its own code between the same lead "sp;&nbsp;" and tail "&nbsp;sp;",
    // so neighbouring characters give complete sequences back to back with nothing shared between
    // them.
    EXPECT_EQ(EncodeMarkupText(u"/"), u"sp;&nbsp;&ns;&nbsp;sp;");
    EXPECT_EQ(EncodeMarkupText(u"\"'<>"), u"sp;&nbsp;&dqns;&nbsp;sp;sp;&nbsp;&sqns;&nbsp;sp;"
                                          u"sp;&nbsp;&lt;&nbsp;sp;sp;&nbsp;&gt;&nbsp;sp;");
    EXPECT_EQ(DecodeMarkupText(u"a &lt; b"), u"a &lt; b"); // only the wrapped sequence counts
    EXPECT_EQ(DecodeMarkupText(EncodeMarkupText(u"x/y<z>\"'")), u"x/y<z>\"'");
}

TEST(MarkupDocument, SetNodeTextOnASelfClosingElement) {
    MarkupDocument doc;
    doc.Load(u"<r><i/><j/></r>");
    MarkupNode* i = doc.Root()->FirstChild();
    // The self-closing tag has to be opened first. i ended at 6 and gains 5 characters of text and
    // line breaks plus 4 of close tag less the '/', giving 14; j started at 7 and moves by those 8
    // and the 2 of the added line break to 17.
    ASSERT_TRUE(doc.SetNodeText(i, u"7", true));
    EXPECT_EQ(doc.Text(), u"<r><i>\r\n7\r\n</i>\r\n<j/></r>");
    EXPECT_EQ(NodeText(doc, i), u"7");
    // i grows by the text and the close tag less the '/', everything behind it also by the line break.
    EXPECT_EQ(Describe(doc.Root()), "r[0,24](i[3,14] j[17,20])");
    ExpectConsistent(doc);
    ExpectReloadsTheSame(doc);
}

TEST(MarkupDocument, SetNodeTextReplacesTheContentAndMovesLaterPositions) {
    MarkupDocument doc;
    doc.Load(u"<r><i>5</i><j/></r>");
    MarkupNode* i = doc.Root()->FirstChild();
    ASSERT_TRUE(doc.SetNodeText(i, u"12", true));
    // The single old character counts as one: everything behind moves by len("\r\n12\r\n") - 1 = 5.
    EXPECT_EQ(Describe(doc.Root()), "r[0,23](i[3,15] j[16,19])");
    EXPECT_EQ(NodeText(doc, i), u"12");

    // Empty text on empty content changes nothing; on content it removes it.
    doc.Load(u"<a></a><b/>");
    // Blank text counts as empty, so no line breaks are put into a. Likewise b stays self-closing
    // on the next line instead of being opened for nothing.
    ASSERT_TRUE(doc.SetNodeText(doc.Root(), u"  ", true));
    ASSERT_TRUE(doc.SetNodeText(doc.Root()->NextSibling(), u"", true));
    EXPECT_EQ(doc.Text(), u"<a></a><b/>");
    doc.Load(u"<a>x</a><b/>");
    ASSERT_TRUE(doc.SetNodeText(doc.Root(), u"", false));
    EXPECT_EQ(doc.Text(), u"<a></a><b/>");
    // One character went, so a ends at 6 instead of 7 and b follows directly at 7.
    EXPECT_EQ(Describe(doc.Root()), "a[0,6] b[7,10]");
    EXPECT_FALSE(doc.SetNodeText(nullptr, u"x", true));
}

TEST(MarkupDocument, SetNodeTextWithMarkupMakesNewChildren) {
    MarkupDocument doc;
    doc.Load(u"<a><old/></a><z/>");
    MarkupNode* a = doc.Root();
    // The fragment is parsed on its own and its nodes belong at the place where it lands: b would
    // be [0,10] within the fragment and becomes [5,15] behind the open tag and the line break. z
    // moves by 13, the 19 new characters less the 6 of the old child.
    ASSERT_TRUE(doc.SetNodeText(a, u"<b><c/></b><d/>", false));
    EXPECT_EQ(doc.Text(), u"<a>\r\n<b><c/></b><d/>\r\n</a><z/>");
    EXPECT_EQ(Describe(doc.Root()), "a[0,25](b[5,15](c[8,11]) d[16,19]) z[26,29]");
    ExpectConsistent(doc);
    ExpectReloadsTheSame(doc);
    // The new children take part in later edits like any other node.
    ASSERT_NE(doc.AddChild(a->FirstChild(), u"e"), nullptr);
    ExpectConsistent(doc);
    ExpectReloadsTheSame(doc);
}

TEST(MarkupDocument, EditsNextToCrossedElementsLeaveThemRefusedNotRead) {
    MarkupDocument doc;
    // The sixteen digits matter: they put b's open tag at 19, while the text left after emptying a
    // has only 11 characters. Using b's old start as an index would then reach past the end of the
    // text.
    doc.Load(u"<a>0123456789012345<b></a></b>");
    MarkupNode* a = doc.Root();
    MarkupNode* b = a->NextSibling();
    ASSERT_NE(b, nullptr);
    // Emptying a removes b's open tag with it; b now starts past its own end.
    ASSERT_TRUE(doc.SetNodeText(a, u"", true));
    EXPECT_EQ(doc.Text(), u"<a></a></b>");
    EXPECT_GT(b->Start(), b->End());
    std::u16string text;
    EXPECT_FALSE(doc.GetNodeText(b, text));
    EXPECT_FALSE(doc.SetNodeText(b, u"x", true));
    EXPECT_FALSE(doc.SetAttribute(b, u"x", u"1"));
    EXPECT_EQ(doc.AddChild(b, u"c"), nullptr);
    // A refused edit must leave the text untouched, with no half-done insertion.
    EXPECT_EQ(doc.Text(), u"<a></a></b>");
}

TEST(MarkupDocument, SetAttributeReplacesOrInsertsAndMovesPositions) {
    MarkupDocument doc;
    doc.Load(u"<r><e a=\"1\" b=2><f a=\"9\"/></e><g/></r>");
    MarkupNode* e = doc.Root()->FirstChild();
    // The name is matched in any case and its spelling in the text is kept. A replacement also
    // keeps the quoting it finds, so a stays quoted and b stays bare, while a new attribute goes
    // in quoted, directly behind the element name.
    ASSERT_TRUE(doc.SetAttribute(e, u"A", u"100"));
    ASSERT_TRUE(doc.SetAttribute(e, u"b", u"33"));
    ASSERT_TRUE(doc.SetAttribute(e, u"new", u"x"));
    EXPECT_EQ(doc.Text(), u"<r><e new=\"x\" a=\"100\" b=33><f a=\"9\"/></e><g/></r>");
    EXPECT_EQ(Attribute(doc, e, u"a"), u"100");
    EXPECT_EQ(Attribute(doc, e, u"new"), u"x");
    // The child's attribute of the same name is not taken for the element's own.
    EXPECT_EQ(Attribute(doc, e->FirstChild(), u"a"), u"9");
    ExpectConsistent(doc);
    ExpectReloadsTheSame(doc);

    // An empty value is refused rather than taken as a wish to delete the attribute. A name with
    // '>' would end the tag early and damage the structure, so it is refused too.
    EXPECT_FALSE(doc.SetAttribute(e, u"a", u""));
    EXPECT_FALSE(doc.SetAttribute(e, u"", u"1"));
    EXPECT_FALSE(doc.SetAttribute(e, u"a>b", u"1"));
    EXPECT_FALSE(doc.SetAttribute(nullptr, u"a", u"1"));
}

TEST(MarkupDocument, SetAttributeFindsTheNameOnlyWhereAnAttributeCanStart) {
    MarkupDocument doc;
    // "ab" is not "b"; "b" inside a quoted value is not an attribute; the real b comes last.
    doc.Load(u"<e ab=1 c=\"x b=5\" b=2/>");
    MarkupNode* e = doc.Root();
    ASSERT_TRUE(doc.SetAttribute(e, u"b", u"7"));
    EXPECT_EQ(doc.Text(), u"<e ab=1 c=\"x b=5\" b=7/>");
    // One digit replaces another, so the end stays at 22. The '/' behind the bare value is not
    // taken as part of it, or the element would no longer close itself.
    EXPECT_EQ(Describe(doc.Root()), "e[0,22]");
}

TEST(MarkupDocument, AddChildPlacesAndLinks) {
    MarkupDocument doc;
    doc.Load(u"lead");
    // Blanks around the name are trimmed, and a line break separates the element from the text
    // already there. In an empty document there is no such break, so the first element starts at
    // 0.
    MarkupNode* first = doc.AddChild(nullptr, u"  a  ");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(doc.Text(), u"lead\r\n<a></a>");
    MarkupNode* second = doc.AddChild(nullptr, u"b");
    // This inserts in front of b, which is already in the text, so b has to move while the
    // pointers first and second stay usable.
    MarkupNode* child = doc.AddChild(first, u"c");
    MarkupNode* next = doc.AddChild(first, u"d");
    EXPECT_EQ(doc.Text(), u"lead\r\n<a>\r\n<c></c>\r\n<d></d>\r\n</a>\r\n<b></b>");
    EXPECT_EQ(first->NextSibling(), second);
    EXPECT_EQ(second->PrevSibling(), first);
    EXPECT_EQ(first->FirstChild(), child);
    EXPECT_EQ(child->NextSibling(), next);
    EXPECT_EQ(next->Parent(), first);
    ExpectConsistent(doc);
    ExpectReloadsTheSame(doc);

    // A name must be non-empty after trimming and free of inner blanks and slashes, otherwise it
    // would not read back as one element name.
    EXPECT_EQ(doc.AddChild(nullptr, u"   "), nullptr);
    EXPECT_EQ(doc.AddChild(nullptr, u"a b"), nullptr);
    EXPECT_EQ(doc.AddChild(nullptr, u"x/"), nullptr);
    MarkupDocument selfClosing;
    selfClosing.Load(u"<s/>");
    // AddChild does not open a self-closing parent, unlike SetNodeText, which does.
    EXPECT_EQ(selfClosing.AddChild(selfClosing.Root(), u"t"), nullptr);
    EXPECT_EQ(selfClosing.Text(), u"<s/>");
    EXPECT_EQ(doc.AddChild(selfClosing.Root(), u"t"), nullptr);
}

TEST(MarkupDocument, FindNodesConditions) {
    MarkupDocument doc;
    doc.Load(u"<T><Text Value=\"ok\" State=\"1\"/><Text Value=\"OK\" State=\"2\"/><Text Value=\"no\"/></T>");
    struct Case {
        const char* name;
        std::u16string conditions;
        std::vector<int> states; // State of each result, in order
    };
    // Each line is one condition and all of them must hold. A condition without a name, an equals
    // sign or a value matches nothing, and a final line break leaves such an empty condition
    // behind. Wholly empty conditions, in contrast, accept every element on the path.
    const Case cases[] = {
        {"case ignored", u"Value=OK", {1, 2}},
        {"blanks trimmed", u" value = ok ", {1, 2}},
        {"two lines", u"Value=OK\r\nState=2", {2}},
        {"no match", u"Value=maybe", {}},
        {"empty value", u"Value=", {}},
        {"no equals sign", u"Value", {}},
        {"final line break", u"Value=OK\r\n", {}},
        {"empty name", u"=OK", {}},
        {"no conditions", u"", {1, 2, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> states;
        // The third Text has no State; its empty value parses to 0, which is why 0 stands for it
        // in the table.
        for (const MarkupNode* node : doc.FindNodes(u"T\\Text", c.conditions, nullptr))
            states.push_back(ParseDecimal(Attribute(doc, node, u"State")));
        EXPECT_EQ(states, c.states) << c.name;
    }
    EXPECT_TRUE(doc.FindNodes(u"", u"Value=OK", nullptr).empty());
}

TEST(MarkupDocument, FindPathTable) {
    MarkupDocument doc;
    doc.Load(u"<A/><B><C/><c/></B><B><C/></B>");
    const MarkupNode* a = doc.Root();
    const MarkupNode* b1 = a->NextSibling();
    const MarkupNode* b2 = b1->NextSibling();
    struct Case {
        const char* name;
        std::u16string path;
        std::vector<const MarkupNode*> found;
    };
    // Blanks around a segment are ignored and one trailing empty segment is dropped, but an empty
    // segment at the front or in the middle finds nothing.
    const Case cases[] = {
        {"depth first, text order",
         u"b\\c",
         {b1->FirstChild(), b1->FirstChild()->NextSibling(), b2->FirstChild()}},
        {"a childless element searches the top level", u"A\\B", {b1, b2}},
        {"blanks around segments",
         u" B \\ C ",
         {b1->FirstChild(), b1->FirstChild()->NextSibling(), b2->FirstChild()}},
        {"trailing backslash", u"A\\ ", {a}},
        {"empty segment", u"B\\\\C", {}},
        {"empty first segment", u"\\B", {}},
        {"missing", u"D", {}},
    };
    for (const Case& c : cases) {
        std::vector<MarkupNode*> found = doc.FindPath(nullptr, c.path);
        // Vectors of const and non-const pointers do not compare with each other, so the result is
        // copied into the const form first.
        EXPECT_EQ(std::vector<const MarkupNode*>(found.begin(), found.end()), c.found) << c.name;
    }
    // Below a parent: its children, or the top level when it has none.
    EXPECT_EQ(doc.FindPath(const_cast<MarkupNode*>(b2), u"C").size(), 1u);
    // a has no children, so the search falls back to the top level and finds both B elements,
    // whereas b2 above has a child and yields just its own C.
    EXPECT_EQ(doc.FindPath(const_cast<MarkupNode*>(a), u"B").size(), 2u);
}

TEST(MarkupDocument, FindPathThroughManyChildlessElementsListsEachElementOnce) {
    // Every A has no children, so each one searches the top level again for the rest of the path; repeated
    // searches would list the same elements A^k times.
    std::u16string text;
    for (int i = 0; i < 300; ++i)
        text += u"<A/>";
    MarkupDocument doc;
    doc.Load(text);
    std::vector<MarkupNode*> found = doc.FindPath(nullptr, u"A\\A\\A\\A\\A\\A");
    // Listing every route would give 300 to the sixth power, about 7.3e14 entries, so this also
    // guards against the test never finishing.
    EXPECT_EQ(found.size(), 300u);
}

TEST(TextImageIndex, LoadRaisesTheLastImageIdAndNeverLowersIt) {
    const std::u16string text =
        u"<TextImage><Text Value=\"OK\"><Image State=\"0\">12</Image><Image State=\"1\">"
        u"x</Image></Text><Text Value=\"B\"><Image State=\"0\">4</Image></Text></TextImage>";
    TextImageIndex index;
    LoadTextImageIndex(index, text);
    // The contents are 12, x and 4. The x reads as 0 and cannot raise the id, so the largest
    // number wins, not the last one read.
    EXPECT_EQ(index.lastImageId, 12);
    index.lastImageId = 20;
    LoadTextImageIndex(index, text);
    EXPECT_EQ(index.lastImageId, 20);
    LoadTextImageIndex(index, u"");
    EXPECT_EQ(index.lastImageId, 20);
    // Loading empty text still replaces the document; only the id survives.
    EXPECT_EQ(index.document.Root(), nullptr);
}

TEST(TextImageIndex, ParseDecimalReadsLikeTheWideConversion) {
    EXPECT_EQ(ParseDecimal(u"42"), 42);
    EXPECT_EQ(ParseDecimal(u"  -7x"), -7);
    EXPECT_EQ(ParseDecimal(u"+3"), 3);
    EXPECT_EQ(ParseDecimal(u"x3"), 0);
    EXPECT_EQ(ParseDecimal(u""), 0);
    // Numbers that do not fit are held at the limits of int instead of wrapping around. The lower
    // limit is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(ParseDecimal(u"99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseDecimal(u"-99999999999999999999"), -2147483647 - 1);
}

} // namespace
} // namespace tidewell
