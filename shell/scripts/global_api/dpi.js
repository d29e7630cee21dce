  // ---------------------------------------------------------------- dpi
  // Rounds half away from zero: 2.5 → 3, -2.5 → -3, -2.4 → -2.
  const roundAway = (v) => Math.sign(v) * Math.round(Math.abs(v));

  // The four plain classes take two numbers, an object with a member named after their type
  // ({Logical: {width, height}}), or an object's own fields.
  function fieldsFrom(type, args, a, b) {
    if (args.length === 1 && args[0] !== null && typeof args[0] === "object") {
      const source = args[0][type] ?? args[0];
      return [source[a], source[b]];
    }
    return [args[0], args[1]];
  }

  // The shared shape of the four plain classes: two fields of one kind ("Logical" or
  // "Physical"), rounding, and a serialised form of just the two fields.
  function valueClass(type, a, b) {
    return class {
      type = type;
      constructor(...args) {
        [this[a], this[b]] = fieldsFrom(type, args, a, b);
      }
      round() {
        return new this.constructor(roundAway(this[a]), roundAway(this[b]));
      }
      [SERIALIZE_TO_IPC_FN]() {
        return { [a]: this[a], [b]: this[b] };
      }
      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    };
  }

  class LogicalSize extends valueClass("Logical", "width", "height") {
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
  }

  class PhysicalSize extends valueClass("Physical", "width", "height") {
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
  }

  class LogicalPosition extends valueClass("Logical", "x", "y") {
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
  }

  class PhysicalPosition extends valueClass("Physical", "x", "y") {
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
  }

  // `Size` and `Position` wrap a logical or physical value and serialise as a one-key object
  // named after its kind, e.g. {Logical: {width, height}}.
  function wrapperClass(field, Logical, Physical) {
    return class {
      constructor(value) {
        this[field] = value;
      }
      toLogical(scaleFactor) {
        const value = this[field];
        return value instanceof Logical ? value : value.toLogical(scaleFactor);
      }
      toPhysical(scaleFactor) {
        const value = this[field];
        return value instanceof Physical ? value : value.toPhysical(scaleFactor);
      }
      [SERIALIZE_TO_IPC_FN]() {
        const value = this[field];
        return { [value.type]: value[SERIALIZE_TO_IPC_FN]() };
      }
      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    };
  }

  class Size extends wrapperClass("size", LogicalSize, PhysicalSize) {}
  class Position extends wrapperClass("position", LogicalPosition, PhysicalPosition) {}

  const asSize = (size) => (size instanceof Size ? size : new Size(size));
  const asPosition = (position) => (position instanceof Position ? position : new Position(position));

  const dpi = namespace({
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition,
    Size,
    Position,
  });
