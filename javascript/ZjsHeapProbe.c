/* The interpreter and the probes that read its running state, in one unit: the
 * probes need its internal types. */
#include "duktape.c"

#include <string.h>

#include "ZjsHeapProbe.h"

/* A function with no string file name counts as coming from elsewhere. Lengths are compared before
   the bytes, so memcmp stays inside both names. */
static int zjs_is_from_file(duk_heap *heap, duk_hobject *func, char const *file, size_t length) {
	duk_tval *tv = duk_hobject_find_entry_tval_ptr_stridx(heap, func, DUK_STRIDX_FILE_NAME);
	duk_hstring *name;
	if (tv == NULL || !DUK_TVAL_IS_STRING(tv)) return 0;
	name = DUK_TVAL_GET_STRING(tv);
	return DUK_HSTRING_GET_BYTELEN(name) == length && memcmp(DUK_HSTRING_GET_DATA(name), file, length) == 0;
}

int zjsCurrentLine(duk_context *ctx, char const *file) {
	duk_hthread *thr = (duk_hthread *) ctx;
	duk_heap *heap = thr->heap;
	size_t const length = strlen(file);
	duk_hthread *running = heap->curr_thread;
	duk_activation *act;
	if (running == NULL) return 0;
	/* Goes from the innermost activation outwards, so a built-in or prelude function the script
	   called is passed over and the line is that of the script's own call to it. */
	for (act = running->callstack_curr; act != NULL; act = act->parent) {
		duk_hobject *func = act->func;
		duk_instr_t *pc;
		duk_tval *tv;
		duk_uint_fast32_t offset;
		if (func == NULL || !DUK_HOBJECT_IS_COMPFUNC(func) || !zjs_is_from_file(heap, func, file, length)) continue;
		/* The executor keeps the innermost activation's position in its own variable. */
		pc = act == running->callstack_curr && running->ptr_curr_pc != NULL ? *running->ptr_curr_pc : act->curr_pc;
		offset = (duk_uint_fast32_t) (pc - DUK_HCOMPFUNC_GET_CODE_BASE(heap, (duk_hcompfunc *) func));
		/* The position kept is that of the next instruction, so one is taken off to land on the
		   instruction at work. At offset 0 there is none before it. */
		if (offset > 0) offset--;
		tv = duk_hobject_find_entry_tval_ptr_stridx(heap, func, DUK_STRIDX_INT_PC2LINE);
		if (tv == NULL || !DUK_TVAL_IS_BUFFER(tv)) return 0;
		return (int) duk__hobject_pc2line_query_raw(running, (duk_hbuffer_fixed *) DUK_TVAL_GET_BUFFER(tv), offset);
	}
	return 0;
}

void zjsInterruptSoon(duk_context *ctx) {
	duk_hthread *running = ((duk_hthread *) ctx)->heap->curr_thread;
	if (running == NULL) return;
	/* Taking the rest off both numbers keeps their difference, the instructions already run: 1000
	   and 400 become 600 and 0, still 600. */
	running->interrupt_init -= running->interrupt_counter;
	running->interrupt_counter = 0;
}
