// A preloaded counter of heap calls, for figures of allocations per node:
//   LD_PRELOAD=build-rel/bench/libworldload_alloccount.so halvorn --time 0 WORLD
// prints, at exit, the calls to malloc, calloc, realloc, aligned allocation and free
// (every thread together) on stderr. It forwards to the C library's own entry points.
#define _GNU_SOURCE
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static atomic_ulong mallocs, callocs, reallocs, aligned, frees;

void* malloc(size_t size) {
  atomic_fetch_add_explicit(&mallocs, 1, memory_order_relaxed);
  return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  atomic_fetch_add_explicit(&callocs, 1, memory_order_relaxed);
  return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
  atomic_fetch_add_explicit(&reallocs, 1, memory_order_relaxed);
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
  atomic_fetch_add_explicit(&aligned, 1, memory_order_relaxed);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (p == NULL) return 12;  // ENOMEM
  *out = p;
  return 0;
}

void free(void* p) {
  if (p != NULL) atomic_fetch_add_explicit(&frees, 1, memory_order_relaxed);
  __libc_free(p);
}

__attribute__((destructor)) static void report(void) {
  fprintf(stderr, "alloccount: malloc %lu calloc %lu realloc %lu aligned %lu free %lu\n",
          (unsigned long)mallocs, (unsigned long)callocs, (unsigned long)reallocs, (unsigned long)aligned,
          (unsigned long)frees);
}
