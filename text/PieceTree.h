#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <utility>

// The pieces of a text in a treap, balanced by random priorities: every node counts the units and
// line feeds beneath it, so that a position or a line is found, and the tree is cut or joined, in
// time logarithmic in the number of pieces.
namespace TextModel {

// A stretch of the text held in one place: a stretch of the decoded text of one chunk of the
// file, or of one block of added text.
struct Piece {
    enum class Source : quint8 { original, added };
    Source source = Source::added;
    qint32 store = 0;
    qint64 offset = 0;
    qint64 units = 0;
    qint64 lineFeeds = 0;
};

// A piece with the counts of the subtree beneath it.
struct Node {
    explicit Node(const Piece &piece);

    Piece piece;
    quint32 priority;
    Node *left = nullptr;
    Node *right = nullptr;
    qint64 units;
    qint64 lineFeeds;
};

inline qint64 unitsOf(const Node *node)
{
    return node ? node->units : 0;
}

inline qint64 lineFeedsOf(const Node *node)
{
    return node ? node->lineFeeds : 0;
}

// Sets the counts of a node from its piece and its children.
void update(Node *node);
void destroy(Node *node);
// Joins two trees, all of left before all of right.
Node *merge(Node *left, Node *right) noexcept;

// A subtree that owns its nodes.
class Tree {
public:
    Tree() = default;
    explicit Tree(Node *root)
        : m_root(root)
    {}
    Tree(Tree &&other) noexcept
        : m_root(std::exchange(other.m_root, nullptr))
    {}
    Tree &operator=(Tree &&other) noexcept
    {
        std::swap(m_root, other.m_root);
        return *this;
    }
    ~Tree() { destroy(m_root); }

    Node *root() const { return m_root; }
    Node *release() { return std::exchange(m_root, nullptr); }

private:
    Node *m_root = nullptr;
};

// What a walk over a whole tree finds.
struct TreeShape {
    qint64 nodes = 0;
    qint64 depth = 0;
    // Nodes under a parent of lower priority.
    qint64 outOfHeapOrder = 0;
    // The first thing wrong with the tree, empty where it is sound: an empty piece, a count that
    // is not the sum of those beneath it, a node out of heap order, or a depth that random
    // priorities all but never give a tree of that many nodes.
    QString fault;
};
TreeShape shapeOf(const Node *root);

// Splits the tree before position, whose line feeds before it are given; a piece cut in two
// leaves its second part in spare.
std::pair<Node *, Node *> split(Node *node, qint64 position, qint64 lineFeeds,
                                std::unique_ptr<Node> &spare) noexcept;

// Calls visit(piece, first unit, count) for the pieces that hold [position, position + length).
template <typename Visit>
void visitPieces(const Node *node, qint64 position, qint64 length, Visit &visit)
{
    while (node && length > 0) {
        const qint64 left = unitsOf(node->left);
        if (position < left) {
            const qint64 inLeft = std::min(length, left - position);
            visitPieces(node->left, position, inLeft, visit);
            position = left;
            length -= inLeft;
            continue;
        }
        const qint64 inPiece = position - left;
        if (inPiece < node->piece.units) {
            const qint64 count = std::min(length, node->piece.units - inPiece);
            visit(node->piece, inPiece, count);
            length -= count;
            position += count;
        }
        position -= left + node->piece.units;
        node = node->right;
    }
}

} // namespace TextModel
