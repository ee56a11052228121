// Structural check of a node array read from a file.
#pragma once

#include <cstddef>

#include "datrie/da.h"

namespace datrie::detail {

// Returns nullptr when every operation of da can work on the array without
// leaving it, or a short reason otherwise. Checked:
//  - a whole number of 256-node blocks, root = {0, -1};
//  - every used node (check >= 0) has an in-range parent that is the root
//    or an inner node, and the parent's base puts the node in its block;
//  - every inner node other than the root has its base in a block >= 1
//    (block 0 belongs to the root) and holds a value node or a child;
//  - the parent chain of every used node ends at the root (no cycles);
//  - in each block the free nodes form exactly one consistent ring.
const char* check_node_array(const node* a, std::size_t n);

// The part of those checks that looks at each node of [first, last) alone,
// so that a file can be refused while it is still being copied: the root,
// parents inside the array, the children of the root in block 0 with their
// base in a later block, free neighbours inside the node's block. Reads only
// a[first, last). REQUIRES: n is a whole number of blocks, last <= n.
const char* check_nodes_alone(const node* a, std::size_t n, std::size_t first,
                              std::size_t last);

}  // namespace datrie::detail
