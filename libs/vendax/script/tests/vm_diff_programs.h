// Test-only: random compiled programs for the differential tests, built
// from a byte string. They lean on what the code generator writes (its jump,
// call and return sequences, operands taken from variables) and mix in what
// hostile code does (wrong types, missing variables, jumps into the middle of
// instructions or out of the code, unknown opcodes, cut-off operands).
#pragma once

#include "vendax/script/script_builtin_funcs.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_variable_stack.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vdiff {

class ProgramMaker {
public:
  ProgramMaker(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  std::string Make() {
    Short(7);
    out_ += "RScript";
    Int(955);
    while (at_ < size_ && out_.size() < 4096) Instruction();
    if (Byte() % 4 != 0) Int(QSOP_END);
    for (const Fixup &f : fixups_) Patch(f.where, Target(f.choice));
    return out_;
  }

private:
  struct Fixup {
    size_t where;
    uint8_t choice;
  };

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  void Int(int32_t v) {
    for (int i = 0; i < 4; i++) out_ += (char)(((uint32_t)v >> (8 * i)) & 0xFF);
  }
  void Short(int v) {
    out_ += (char)(v & 0xFF);
    out_ += (char)((v >> 8) & 0xFF);
  }
  void Patch(size_t where, int32_t v) {
    for (int i = 0; i < 4; i++) out_[where + i] = (char)(((uint32_t)v >> (8 * i)) & 0xFF);
  }
  void Op(int op) {
    starts_.push_back((int32_t)out_.size());
    Int(op);
  }
  int Type() {
    static const int types[] = {
        QSCRIPT_TYPE_INT,    QSCRIPT_TYPE_INT,  QSCRIPT_TYPE_FLOAT, QSCRIPT_TYPE_FLOAT,
        QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_FILE, QSCRIPT_TYPE_INT,   7,
        QSCRIPT_TYPE_NONE};
    return types[Byte() % (sizeof types / sizeof *types)];
  }
  int Id() { return Byte() % 5; }
  void PushInt(int32_t v) {
    Op(QSOP_PUSHCONST);
    Int(QSCRIPT_TYPE_INT);
    Int(v);
  }
  void PushConst() {
    switch (Byte() % 4) {
      case 0: {
        Op(QSOP_PUSHCONST);
        Int(QSCRIPT_TYPE_FLOAT);
        float f = (float)((int8_t)Byte()) / 4.0f;
        int32_t bits;
        memcpy(&bits, &f, 4);
        Int(bits);
        break;
      }
      case 1: {
        static const char *texts[] = {"", "ab", "12", "1.5", "-", "7x"};
        const char *t = texts[Byte() % 6];
        Op(QSOP_PUSHCONST);
        Int(QSCRIPT_TYPE_STRING);
        Short((int)strlen(t));
        out_ += t;
        break;
      }
      default:
        PushInt((int8_t)Byte() % 13 - 3);
    }
  }
  // An address patched at the end, once every instruction is known.
  void PushAddress() {
    Op(QSOP_PUSHCONST);
    Int(QSCRIPT_TYPE_INT);
    fixups_.push_back({out_.size(), Byte()});
    Int(0);
  }
  int32_t Target(uint8_t choice) {
    if (choice < 200 && !starts_.empty()) return starts_[choice % starts_.size()];
    if (choice < 230) return (int32_t)(13 + choice % (out_.size() - 12));
    if (choice < 245) return (int32_t)out_.size();
    return choice & 1 ? -4 : (int32_t)out_.size() + 4;
  }
  void Jump() {
    PushAddress();
    PushInt(0);
    Op(QSOP_GOTO);
  }
  // To the address under the value, which takes the address's place.
  void Return() {
    PushInt(1);
    Op(QSOP_COPY_AT);
    PushInt(2);
    Op(QSOP_POP_AT);
    PushInt(0);
    Op(QSOP_GOTO);
  }

  void Instruction() {
    uint8_t c = Byte();
    switch (c % 32) {
      case 0:
      case 1:
        PushConst();
        break;
      case 2:
      case 3:
        Op(QSOP_PUSHVAR);
        Int(Type());
        Int(Id());
        break;
      case 4: {
        Op(QSOP_ADDVAR);
        Int(Type());
        Int(Id());
        uint8_t s = Byte();
        Int(s < 250 ? s % 3 : 3);
        break;
      }
      case 5:
        Op(QSOP_KILLVAR);
        Int(Type());
        Int(Id());
        break;
      case 6:
        Op(QSOP_ASSIGN);
        Int(Type());
        Int(Id());
        break;
      case 7:
      case 8:
        Op(QSOP_ADD + Byte() % 13);
        break;
      case 9:
        Op(QSOP_POP);
        break;
      case 10:
        Op(QSOP_COPY_TOP);
        break;
      case 11:
        PushInt(Byte() % 4);
        Op(QSOP_COPY_AT);
        break;
      case 12:
        PushInt(Byte() % 4);
        Op(QSOP_POP_AT);
        break;
      case 13:
        Op(QSOP_LOCK_VARS);
        break;
      case 14:
        Op(QSOP_UNLOCK_VARS);
        break;
      case 15: {
        static const int ids[] = {1, 2, 3, 4, 5, 1, 2, 7003, 7006, 7010, 9999, 0, 6};
        Op(QSOP_EXTFUNC);
        Int(ids[Byte() % 13]);
        break;
      }
      case 16:
        Op(QSOP_INTERRUPT);
        break;
      case 17:
        Jump();
        break;
      case 18:
        if (Byte() % 4 == 0)
          Loop();
        else
          Jump();
        break;
      case 19: // a comparison and a jump taken when it is false
        PushAddress();
        PushConst();
        Op(QSOP_PUSHVAR);
        Int(Type());
        Int(Id());
        Op(QSOP_EQUAL + Byte() % 6);
        Op(QSOP_GOTO);
        break;
      case 20: // return to the address under the value
        Return();
        break;
      case 21: // call: the return address, an argument, a jump
        if (Byte() % 4 == 0) {
          Function();
          break;
        }
        PushAddress();
        PushConst();
        Jump();
        break;
      case 22:
        Op(QSOP_CONVERT);
        Int(Type());
        break;
      case 23:
        PushInt(Byte() % 3);
        Op(Byte() & 1 ? QSOP_ASSIGN_OFFSET : QSOP_PUSHVAR_OFFSET);
        Int(Type());
        Int(Id());
        break;
      case 24: // a word that is no instruction, or a cut-off one
        if (Byte() & 1)
          Op(31 + Byte());
        else
          out_ += (char)Byte();
        break;
      case 25:
        Op(QSOP_GOTO);
        break;
      case 26:
        Op(QSOP_END);
        break;
      case 27: // a constant of a type without constants
        Op(QSOP_PUSHCONST);
        Int(Byte() & 1 ? QSCRIPT_TYPE_FILE : 7);
        break;
      case 28: // an operand taken from a variable
        PushConst();
        Op(QSOP_PUSHVAR);
        Int(Type());
        Int(Id());
        Op(QSOP_ADD + Byte() % 11);
        break;
      case 29:
        Op(QSOP_PUSHVAR);
        Int(Type());
        Int(Id());
        Op(QSOP_ADD + Byte() % 11);
        break;
      case 30:
        Op(QSOP_ASSIGN);
        Int(Type());
        Int(Id());
        Op(QSOP_POP);
        break;
      default:
        if (Byte() & 1) {
          Op(QSOP_OR + Byte() % 2);
          break;
        }
        // a text joined to a number or a text and assigned, or a text's length
        TextOperand(true);
        if (Byte() & 1) {
          Op(QSOP_EXTFUNC);
          Int(QSCRIPT_FN_LENGTH);
          break;
        }
        TextOperand(false);
        Op(QSOP_ADD);
        Op(QSOP_ASSIGN);
        Int(Byte() & 7 ? QSCRIPT_TYPE_STRING : Type());
        Int(Id());
        Op(QSOP_POP);
        break;
    }
  }
  // Mostly what the code generator writes for a loop of ints: its variable
  // declared, its test against a constant or a variable, a body of a few
  // operators on variables and constants with assignments, the step and
  // the jump back to the test; now and then with a type, a variable or an
  // operator made wrong.
  void Loop() {
    auto odd = [&] { return Byte() % 8 == 0; };
    auto type = [&] { return odd() ? Type() : QSCRIPT_TYPE_INT; };
    const int i = Id();
    auto id = [&] { return Byte() & 1 ? i : Id(); };
    auto pushVar = [&](int var) {
      Op(QSOP_PUSHVAR);
      Int(type());
      Int(var);
    };
    Op(QSOP_ADDVAR);
    Int(type());
    Int(i);
    Int(odd() ? Byte() % 3 : QSCRIPT_SECTION_LOCAL);
    PushInt(Byte() % 8);
    Op(QSOP_ASSIGN);
    Int(type());
    Int(i);
    Op(QSOP_POP);
    const int32_t test = (int32_t)out_.size();
    const size_t exit = out_.size() + 8;
    PushInt(0); // patched: the loop's end
    if (Byte() % 4 != 0)
      PushInt(Byte() % 40);
    else
      pushVar(Id());
    pushVar(i);
    Op(odd() ? QSOP_EQUAL + Byte() % 6 : QSOP_LESS);
    Op(QSOP_GOTO);
    for (int n = Byte() % 4; n > 0; n--) {
      if (Byte() & 1)
        PushInt((int8_t)Byte());
      else
        pushVar(id());
      pushVar(id());
      Op(QSOP_ADD + Byte() % 11);
      Op(QSOP_ASSIGN);
      Int(type());
      Int(id());
      Op(QSOP_POP);
    }
    PushInt(1 + Byte() % 3);
    pushVar(i);
    Op(odd() ? QSOP_SUBTRACT : QSOP_ADD);
    Op(QSOP_ASSIGN);
    Int(type());
    Int(odd() ? Id() : i);
    Op(QSOP_POP);
    PushInt(test);
    PushInt(0);
    Op(QSOP_GOTO);
    Patch(exit, (int32_t)out_.size());
  }

  // Mostly what the code generator writes for a recursive function of one
  // int parameter (test, early return of the parameter, two calls and an
  // operator on their results), with one part or another made wrong now
  // and then; then a call of it.
  void Function() {
    auto odd = [&] { return Byte() % 8 == 0; };
    auto type = [&] { return odd() ? Type() : QSCRIPT_TYPE_INT; };
    int p = Id(), q = Id();
    auto id = [&] { return odd() ? Id() : p; };
    size_t skip = out_.size() + 8;
    PushInt(0);
    PushInt(0);
    Op(QSOP_GOTO);
    int32_t function = (int32_t)out_.size();
    Op(QSOP_LOCK_VARS);
    Op(QSOP_ADDVAR);
    Int(type());
    Int(p);
    Int(odd() ? Byte() % 3 : QSCRIPT_SECTION_LOCAL);
    Op(QSOP_ASSIGN);
    Int(type());
    Int(id());
    Op(QSOP_POP);
    size_t test = out_.size() + 8;
    PushInt(0);
    PushInt(odd() ? (int8_t)Byte() : 2);
    Op(QSOP_PUSHVAR);
    Int(type());
    Int(id());
    Op(odd() ? QSOP_EQUAL + Byte() % 6 : QSOP_LESS);
    Op(QSOP_GOTO);
    std::vector<size_t> exits; // jumps to the unlock and return
    auto exit = [&] {
      Op(QSOP_KILLVAR);
      Int(type());
      Int(id());
      exits.push_back(out_.size() + 8);
      PushInt(0);
      PushInt(0);
      Op(QSOP_GOTO);
    };
    if (odd()) Instruction();
    Op(QSOP_PUSHVAR);
    Int(type());
    Int(id());
    exit();
    Patch(test, (int32_t)out_.size());
    auto call = [&](int k, int var) {
      size_t back = out_.size() + 8;
      PushInt(0);
      PushInt(k);
      Op(QSOP_PUSHVAR);
      Int(type());
      Int(var);
      Op(odd() ? QSOP_ADD + Byte() % 13 : QSOP_SUBTRACT);
      PushInt(odd() ? Target(Byte()) : function);
      PushInt(0);
      Op(QSOP_GOTO);
      Patch(back, (int32_t)out_.size());
    };
    call(1, id());
    call(2, id());
    if (odd()) Instruction();
    Op(odd() ? QSOP_ADD + Byte() % 13 : Byte() & 1 ? QSOP_ADD : QSOP_SUBTRACT);
    exit();
    int32_t unlock = (int32_t)out_.size();
    if (odd()) Instruction();
    Op(QSOP_UNLOCK_VARS);
    Return();
    for (size_t at : exits) Patch(at, odd() ? Target(Byte()) : unlock);
    Patch(skip, (int32_t)out_.size());
    Op(QSOP_ADDVAR);
    Int(QSCRIPT_TYPE_INT);
    Int(q);
    Int(QSCRIPT_SECTION_GLOBAL);
    PushInt(Byte() % 9);
    Op(QSOP_ASSIGN);
    Int(QSCRIPT_TYPE_INT);
    Int(q);
    Op(QSOP_POP);
    call(0, q);
  }
  // Mostly a string variable or constant; the right operand also an int variable.
  void TextOperand(bool right) {
    uint8_t c = Byte();
    if (c % 3 == 0) {
      static const char *texts[] = {"", "ab", "12", "x"};
      const char *t = texts[(c >> 2) % 4];
      Op(QSOP_PUSHCONST);
      Int(QSCRIPT_TYPE_STRING);
      Short((int)strlen(t));
      out_ += t;
      return;
    }
    Op(QSOP_PUSHVAR);
    Int(c % 3 == 1 && right ? QSCRIPT_TYPE_INT : c & 0x80 ? Type() : QSCRIPT_TYPE_STRING);
    Int(Id());
  }

  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
  std::string out_;
  std::vector<int32_t> starts_;
  std::vector<Fixup> fixups_;
};

} // namespace vdiff
