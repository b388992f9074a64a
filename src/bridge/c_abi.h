/* The C interface between the Rust proc-macro crate and the C++ core.
 *
 * Token trees cross as flat records. Rust sends one level of a stream at a
 * time: a group arrives as a record that names it, and its contents cross only
 * when the core asks for them through the `VelkanExpandFn` callback. The core's
 * output comes back as one pre-order array in which a group record is followed
 * by the records of its contents. Spans and the trees handed over stay on the
 * Rust side; records carry their indices.
 *
 * Every function here is noexcept on the C++ side: failures come back as a
 * status and a message, never as an exception. */
#ifndef VELKAN_BRIDGE_C_ABI_H
#define VELKAN_BRIDGE_C_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VELKAN_NOEXCEPT noexcept
extern "C" {
#else
#define VELKAN_NOEXCEPT
#endif

enum VelkanKind { VELKAN_IDENT = 0, VELKAN_PUNCT = 1, VELKAN_LITERAL = 2, VELKAN_GROUP = 3 };
enum VelkanDelimiter { VELKAN_PARENTHESIS = 0, VELKAN_BRACE = 1, VELKAN_BRACKET = 2, VELKAN_NONE = 3 };
enum VelkanSpacing { VELKAN_ALONE = 0, VELKAN_JOINT = 1 };
enum VelkanMacroKind { VELKAN_ATTRIBUTE = 0, VELKAN_FUNCTION_LIKE = 1 };

enum VelkanStatus {
  VELKAN_OK = 0,      /* tokens */
  VELKAN_ABORTED = 1, /* the invocation aborted with `message` */
  VELKAN_FAILED = 2,  /* an internal failure described by `message` */
};

/* Marks an output tree that is not an unchanged copy of a tree handed over. */
#define VELKAN_NO_ORIGIN 0xFFFFFFFFu

/* One token tree handed to the core. `text` (identifier or literal text) is
 * `text_len` bytes at `text_offset` in the stream's text buffer. */
typedef struct VelkanTokenIn {
  uint8_t kind;
  uint8_t spacing;
  uint8_t delimiter;
  uint8_t reserved;
  uint32_t ch; /* punctuation character */
  uint32_t span;
  uint32_t span_open;  /* groups */
  uint32_t span_close; /* groups */
  uint32_t origin;     /* the tree's index on the Rust side */
  uint32_t text_offset;
  uint32_t text_len;
} VelkanTokenIn;

typedef struct VelkanStreamIn {
  const VelkanTokenIn* tokens;
  size_t len;
  const char* text;
  size_t text_len;
} VelkanStreamIn;

/* One token tree of the output, in pre-order. A group without an origin is
 * followed by its `descendants` records; a tree with an origin is an unchanged
 * copy of the tree handed over under that index, and nothing follows it. */
typedef struct VelkanTokenOut {
  uint8_t kind;
  uint8_t spacing;
  uint8_t delimiter;
  uint8_t reserved;
  uint32_t ch;
  uint32_t span;
  uint32_t origin;
  uint32_t text_offset;
  uint32_t text_len;
  uint32_t descendants;
} VelkanTokenOut;

/* What one call yields. The arrays belong to the core: release them with
 * `velkan_free_output`. */
typedef struct VelkanOutput {
  int32_t status;
  const VelkanTokenOut* tokens;
  size_t len;
  const char* text; /* records' text */
  size_t text_len;
  const char* message; /* status ABORTED or FAILED */
  size_t message_len;
  void* owner;
} VelkanOutput;

/* Fills `*stream` with the contents of the group handed over as `handle`,
 * one level deep. The stream stays valid until the next call on the same
 * `context` or the end of the invocation. Returns 0 on success. */
typedef int32_t (*VelkanExpandFn)(void* context, uint32_t handle, VelkanStreamIn* stream);

/* The macro table, in its order. */
size_t velkan_macro_count(void) VELKAN_NOEXCEPT;
/* The name of row `index` (not NUL-terminated) and its kind; 0 on success. */
int32_t velkan_macro_entry(size_t index, const char** name, size_t* name_len, int32_t* kind) VELKAN_NOEXCEPT;

/* Runs the macro named `name` on one invocation. An attribute takes both
 * streams; a function-like macro reads only `item`. */
void velkan_expand(const char* name, size_t name_len, const VelkanStreamIn* arguments, const VelkanStreamIn* item,
                   VelkanExpandFn expand, void* context, VelkanOutput* output) VELKAN_NOEXCEPT;

/* Checks of the crossing in both directions. `VELKAN_REBUILD` hands `input`
 * back with every group expanded and every tree made anew, so that nothing in
 * the output is a copy by origin; `VELKAN_ERROR_OVER` returns the core's
 * compile error over the whole of `input` instead. Defined only in a core
 * built with `VELKAN_CROSSING_CHECK`: the crate's `crossing-check` feature and
 * the CMake build, for the tests. */
enum VelkanRoundtrip { VELKAN_REBUILD = 0, VELKAN_ERROR_OVER = 1 };
void velkan_roundtrip(int32_t mode, const VelkanStreamIn* input, VelkanExpandFn expand, void* context,
                      VelkanOutput* output) VELKAN_NOEXCEPT;

/* Whether the `len` bytes at `text` are one identifier as the language reads
 * it, keywords included; with `raw` nonzero, one that may follow `r#`. 1 or
 * 0. The bridge asks before it makes an identifier, which rustc would refuse
 * by aborting. */
int32_t velkan_is_identifier(const char* text, size_t len, int32_t raw) VELKAN_NOEXCEPT;
/* Whether `ch` is one of the language's punctuation characters, 1 or 0; the
 * bridge's own check of them is tested against it. */
int32_t velkan_is_punct(uint32_t ch) VELKAN_NOEXCEPT;

void velkan_free_output(VelkanOutput* output) VELKAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
