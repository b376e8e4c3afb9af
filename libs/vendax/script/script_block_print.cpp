// The tree print of the block tree: a debugging aid through qmsg.
#include "vendax/core/log.h"
#include "vendax/script/script_blocks.h"

namespace QScriptCompBlocks {

namespace {

// One more space per level of nesting.
qstring Deeper(const qstring &indent) { return indent + " "; }

// A null operand prints nothing here, whereas PrintBlock would still print its dashed line.
void PrintOperand(const BaseBlock *b, const qstring &indent) {
  if (b) PrintBlock(b, Deeper(indent), nullptr);
}

} // namespace

// Recurses with PrintBlock, which sends nested scopes back here. The scope must not be null. Only
// the children are printed, so a loop's extra block does not show.
void PrintTree(const Scope *scope, const qstring &indent) {
  qmsg("%s---- SCOPESTART ----", indent.GetCString());
  qstring inner = indent + "  ";
  for (const BaseBlock *b : scope->children) PrintBlock(b, inner, nullptr);
  qmsg("%s---- SCOPEEND ----", indent.GetCString());
}

// The dashed line comes before the details of the kind and carries the label, which array elements
// and index blocks use to show their position.
void PrintBlock(const BaseBlock *block, const qstring &indent, const char *label) {
  const char *in = indent.GetCString();
  qmsg("%s---- %s", in, label ? label : "");
  // Tested after the dashed line, so an empty array slot still appears with its label.
  if (!block) return;
  switch (block->kind) {
    case QSBLOCK_VARIABLE_DEF: {
      // The casts in this switch trust kind to match the real class, so a block must keep the kind
      // its constructor gave it.
      auto *v = static_cast<const VariableDef *>(block);
      qmsg("%svariable definition\n", in);
      qmsg("%stype: %d\n", in, v->type);
      qmsg("%sarr: %d\n", in, v->arraySize);
      qmsg("%sname: %s\n", in, v->name.GetCString());
      break;
    }
    case QSBLOCK_OPERATOR: {
      auto *o = static_cast<const Operator *>(block);
      qmsg("%soperator\n", in);
      qmsg("%stype: %s\n", in, GetOperatorKindName(o->operatorKind));
      qstring d = Deeper(indent);
      // The L and R markers are printed even when that side is null, so a missing operand shows as
      // a marker with nothing under it.
      qmsg("%soperator---- L", d.GetCString());
      if (o->left) PrintBlock(o->left, d, nullptr);
      qmsg("%soperator---- R", d.GetCString());
      if (o->right) PrintBlock(o->right, d, nullptr);
      break;
    }
    case QSBLOCK_CONSTANT: {
      auto *c = static_cast<const Constant *>(block);
      qmsg("%sconstant\n", in);
      qmsg("%stype: %d\n", in, c->type);
      qmsg("%sval : %s\n", in, c->text.GetCString());
      break;
    }
    case QSBLOCK_ARRAY_DECL: {
      auto *a = static_cast<const ArrayDecl *>(block);
      qmsg("%sarray decl\n", in);
      qstring d = Deeper(indent);
      // Walks the element blocks held, which may differ from the declared size in elementCount.
      for (int i = 0; i < a->count; i++) {
        // The label must outlive the call, since PrintBlock receives only a pointer to its
        // characters.
        qstring l = "arraydecl ";
        l += i;
        PrintBlock(a->elements[i], d, l.GetCString());
      }
      break;
    }
    case QSBLOCK_VARIABLE_CALL: {
      auto *v = static_cast<const VariableCall *>(block);
      qmsg("%svariable call\n", in);
      // 41 stands in when there is no definition, the same value resultType starts with in
      // Operator and Swizzle. The definition is not owned by the call, so it must still exist when
      // the tree is printed.
      qmsg("%stype: %d\n", in, v->def ? v->def->type : 41);
      qmsg("%sname: %s\n", in, v->def ? v->def->name.GetCString() : "");
      qstring d = Deeper(indent);
      for (int i = 0; i < v->indexCount; i++) {
        // Despite the label, these are the index blocks of the variable call, not a Swizzle block.
        qstring l = "vcall swizzle ";
        l += i;
        PrintBlock(v->indices[i], d, l.GetCString());
      }
      break;
    }
    case QSBLOCK_FUNCTION_CALL: {
      auto *f = static_cast<const FunctionCall *>(block);
      qmsg("%sfunc call\n", in);
      // Prints the call's whole code in list order. The name and return type are not shown.
      for (const BaseBlock *b : f->blocks) PrintBlock(b, Deeper(indent), nullptr);
      break;
    }
    case QSBLOCK_COPY_TOP_STACK:
      qmsg("%scopy top, %d instances\n", in, static_cast<const CopyTopStack *>(block)->count);
      PrintOperand(block->operand, indent);
      break;
    case QSBLOCK_CONVERT:
      qmsg("%sconvert top to %d\n", in, static_cast<const Convert *>(block)->targetType);
      PrintOperand(block->operand, indent);
      break;
    case QSBLOCK_EXTERNAL_FUNC:
      qmsg("%sext func %d\n", in, static_cast<const ExternalFunc *>(block)->id);
      break;
    case QSBLOCK_VARIABLE_REMOVE: {
      auto *r = static_cast<const VariableRemove *>(block);
      qmsg("%svariable remove\n", in);
      qmsg("%stype: %d\n", in, r->def ? r->def->type : 41);
      qmsg("%sname: %s\n", in, r->def ? r->def->name.GetCString() : "");
      break;
    }
    case QSBLOCK_POP_TOP:
      qmsg("%spop top %d\n", in, static_cast<const PopTop *>(block)->count);
      PrintOperand(block->operand, indent);
      break;
    case QSBLOCK_STACK_OBJ_TO_TOP: {
      auto *s = static_cast<const StackObjToTop *>(block);
      qmsg("%sto top %d\n", in, s->offset);
      // The block emitted before the move sits in its own field, not in operand.
      PrintOperand(s->block, indent);
      break;
    }
    case QSBLOCK_GOTO:
      qmsg("%sgo to start\n", in);
      break;
    case QSBLOCK_VAR_LOCK:
      qmsg("%svar lock\n", in);
      break;
    case QSBLOCK_VAR_UNLOCK:
      qmsg("%svar unlock\n", in);
      break;
    case QSBLOCK_PUSH_MEM_WRITER:
      // Neither the role nor the target is printed, so the output doesn't show where a jump leads.
      qmsg("%spushmemwrite\n", in);
      break;
    case QSBLOCK_PUSH_MEM_ADDRESS:
      qmsg("%spushmemaddres\n", in);
      break;
    case QSBLOCK_INTERRUPT:
      qmsg("%sinterrupt\n", in);
      break;
    case QSBLOCK_SCOPE:
      PrintTree(static_cast<const Scope *>(block), indent);
      break;
    default:
      // Of the declared kinds only Swizzle arrives here. It has no name either, so it prints as
      // "Unknown block", without its operand or indices.
      qmsg("%s%s\n", in, GetBlockKindName(block->kind));
      break;
  }
}

} // namespace QScriptCompBlocks

void QScriptTreePrint(const QScriptCompBlocks::Scope *root) {
  qmsg("---- TREEPRINT START ----");
  // A null root leaves just the two frame lines.
  if (root) QScriptCompBlocks::PrintTree(root, "");
  qmsg("---- TREEPRINT END ----");
}
