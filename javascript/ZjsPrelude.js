(function (N) {
  'use strict';
  var T = {SFBool: 0, SFColor: 1, SFFloat: 2, SFImage: 3, SFInt32: 4, SFNode: 5, SFRotation: 6, SFString: 7,
           SFTime: 8, SFVec2f: 9, SFVec3f: 10, MFColor: 12, MFFloat: 13, MFInt32: 15, MFNode: 16,
           MFRotation: 17, MFString: 18, MFTime: 19, MFVec2f: 20, MFVec3f: 21};
  var G = (new Function('return this;'))();
  var fround = Math.fround || function (v) { return v; };
  function num(v) { return typeof v === 'number' ? v : Number(v); }
  function f32(v) { v = num(v); return fround(v === v ? v : 0); }
  function i32(v) {
    v = num(v);
    if (v !== v) return 0;
    if (v >= 2147483647) return 2147483647;
    if (v <= -2147483648) return -2147483648;
    return v < 0 ? Math.ceil(v) : Math.floor(v);
  }
  function fmt(v) {
    if (v === 0) return '0';
    var s = Number(v.toPrecision(6)).toString();
    return s;
  }
  function tfmt(v) { return Number(v.toPrecision(15)).toString(); }
  function refuse(what) { throw new TypeError(what); }
  // A property key that names an array position, as a number; -1 for any other key.
  function position(k) {
    if (typeof k === 'number') return k >= 0 && k === Math.floor(k) ? k : -1;
    return typeof k === 'string' && /^[0-9]+$/.test(k) ? Number(k) : -1;
  }

  // Single-valued tuples: components in _v, named and indexed accessors on the prototype.
  function tuple(name, type, names) {
    var C = function () {
      if (!(this instanceof C)) refuse(name + ' must be called with new');
      var v = [];
      for (var i = 0; i < names.length; i++) v.push(i < arguments.length ? f32(arguments[i]) : (name === 'SFRotation' && i === 2 ? 1 : 0));
      Object.defineProperty(this, '_v', {value: v, writable: true});
    };
    C.prototype._t = type;
    names.forEach(function (n, i) {
      var acc = {get: function () { return this._v[i]; },
                 set: function (x) { this._v[i] = f32(x); if (this._o) this._o(this); }};
      Object.defineProperty(C.prototype, n, acc);
      Object.defineProperty(C.prototype, String(i), acc);
    });
    C.prototype.toString = function () {
      return this._v.map(fmt).join(' ');
    };
    G[name] = C;
    return C;
  }
  var SFVec2f = tuple('SFVec2f', T.SFVec2f, ['x', 'y']);
  var SFVec3f = tuple('SFVec3f', T.SFVec3f, ['x', 'y', 'z']);
  var SFColor = tuple('SFColor', T.SFColor, ['r', 'g', 'b']);
  var SFRotation = tuple('SFRotation', T.SFRotation, ['x', 'y', 'z', 'angle']);
  function mkp(P, v) { var o = Object.create(P); Object.defineProperty(o, '_v', {value: v, writable: true}); return o; }
  function mk(C, v) { return mkp(C.prototype, v); }
  function vec(C, a) { return mk(C, a.map(f32)); }
  function check(C, v, what) { if (!(v instanceof C)) refuse(what + ' expects ' + C.name); return v; }

  function vecMethods(C, n) {
    var P = C.prototype;
    P.add = function (o) { check(C, o, 'add'); var a = this._v, b = o._v; return vec(C, a.map(function (x, i) { return x + b[i]; })); };
    P.subtract = function (o) { check(C, o, 'subtract'); var b = o._v; return vec(C, this._v.map(function (x, i) { return x - b[i]; })); };
    P.multiply = function (s) { s = num(s); return vec(C, this._v.map(function (x) { return x * s; })); };
    P.divide = function (s) { s = num(s); return vec(C, this._v.map(function (x) { return x / s; })); };
    P.dot = function (o) { check(C, o, 'dot'); var b = o._v, d = 0; this._v.forEach(function (x, i) { d += x * b[i]; }); return d; };
    P.length = function () { return Math.sqrt(this.dot(this)); };
    P.negate = function () { return vec(C, this._v.map(function (x) { return -x; })); };
    P.normalize = function () { var l = this.length(); return l === 0 ? vec(C, this._v) : this.divide(l); };
  }
  vecMethods(SFVec2f, 2);
  vecMethods(SFVec3f, 3);
  SFVec3f.prototype.cross = function (o) {
    check(SFVec3f, o, 'cross');
    var a = this._v, b = o._v;
    return vec(SFVec3f, [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]);
  };

  SFColor.prototype.setHSV = function (h, s, v) {
    h = num(h); s = num(s); v = num(v);
    var r, g, b;
    if (s === 0) { r = g = b = v; } else {
      h = ((h % 360) + 360) % 360 / 60;
      var i = Math.floor(h), f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
      var c = [[v, t, p], [q, v, p], [p, v, t], [p, q, v], [t, p, v], [v, p, q]][i];
      r = c[0]; g = c[1]; b = c[2];
    }
    this._v = [f32(r), f32(g), f32(b)];
    if (this._o) this._o(this);
  };
  SFColor.prototype.getHSV = function () {
    var r = this._v[0], g = this._v[1], b = this._v[2];
    var mx = Math.max(r, g, b), mn = Math.min(r, g, b), d = mx - mn, h = 0;
    var s = mx === 0 ? 0 : d / mx;
    if (d !== 0) {
      if (mx === r) h = (g - b) / d; else if (mx === g) h = 2 + (b - r) / d; else h = 4 + (r - g) / d;
      h *= 60; if (h < 0) h += 360;
    }
    return new MFFloat(h, s, mx);
  };

  // Rotations through quaternions [x, y, z, w].
  function quat(r) {
    var a = r._v, l = Math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), s = Math.sin(a[3] / 2);
    if (l === 0) return [0, 0, 0, 1];
    return [a[0] / l * s, a[1] / l * s, a[2] / l * s, Math.cos(a[3] / 2)];
  }
  function fromQuat(q) {
    var w = Math.max(-1, Math.min(1, q[3])), s = Math.sqrt(1 - w * w);
    if (s < 1e-9) return vec(SFRotation, [0, 0, 1, 0]);
    return vec(SFRotation, [q[0] / s, q[1] / s, q[2] / s, 2 * Math.acos(w)]);
  }
  function qmul(a, b) {
    return [a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]];
  }
  var plainRotation = SFRotation;
  G.SFRotation = function (a, b, c, d) {
    if (!(this instanceof G.SFRotation)) refuse('SFRotation must be called with new');
    if (a instanceof SFVec3f && b instanceof SFVec3f) {
      var u = a.normalize(), v = b.normalize(), axis = u.cross(v), dot = Math.max(-1, Math.min(1, u.dot(v)));
      if (axis.length() < 1e-9) {
        if (dot > 0) return vec(SFRotation, [0, 0, 1, 0]);
        axis = u.cross(new SFVec3f(1, 0, 0));
        if (axis.length() < 1e-9) axis = u.cross(new SFVec3f(0, 1, 0));
      }
      axis = axis.normalize();
      return vec(SFRotation, [axis.x, axis.y, axis.z, Math.acos(dot)]);
    }
    if (a instanceof SFVec3f) return vec(SFRotation, [a.x, a.y, a.z, num(b)]);
    return vec(SFRotation, [arguments.length > 0 ? a : 0, arguments.length > 1 ? b : 0, arguments.length > 2 ? c : 1,
                            arguments.length > 3 ? d : 0]);
  };
  G.SFRotation.prototype = plainRotation.prototype;
  SFRotation = G.SFRotation;
  var RP = SFRotation.prototype;
  RP.getAxis = function () { return vec(SFVec3f, this._v.slice(0, 3)); };
  RP.setAxis = function (v) { check(SFVec3f, v, 'setAxis'); this._v = [v.x, v.y, v.z, this._v[3]]; if (this._o) this._o(this); };
  RP.inverse = function () { var v = this._v; return vec(SFRotation, [v[0], v[1], v[2], -v[3]]); };
  RP.multiply = function (r) { check(SFRotation, r, 'multiply'); return fromQuat(qmul(quat(r), quat(this))); };
  RP.multVec = function (v) {
    check(SFVec3f, v, 'multVec');
    var q = quat(this), p = [v.x, v.y, v.z, 0], c = [-q[0], -q[1], -q[2], q[3]];
    var r = qmul(qmul(q, p), c);
    return vec(SFVec3f, [r[0], r[1], r[2]]);
  };
  RP.slerp = function (dest, t) {
    check(SFRotation, dest, 'slerp');
    t = num(t);
    var a = quat(this), b = quat(dest), d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (d < 0) { b = b.map(function (x) { return -x; }); d = -d; }
    var k0 = 1 - t, k1 = t;
    if (d < 0.9999) { var th = Math.acos(d), s = Math.sin(th); k0 = Math.sin((1 - t) * th) / s; k1 = Math.sin(t * th) / s; }
    return fromQuat([0, 1, 2, 3].map(function (i) { return k0 * a[i] + k1 * b[i]; }));
  };
  RP.toString = function () { var v = this._v; return fmt(v[0]) + ' ' + fmt(v[1]) + ' ' + fmt(v[2]) + '  ' + fmt(v[3]); };

  // SFImage: width, height, components and one pixel word per pixel.
  G.SFImage = function SFImage(x, y, comp, array) {
    if (!(this instanceof SFImage)) refuse('SFImage must be called with new');
    x = i32(x); y = i32(y); comp = i32(comp);
    if (x < 0 || y < 0 || comp < 0 || comp > 4) throw new RangeError('SFImage size out of range');
    var px = [];
    for (var i = 0; i < x * y; i++) px.push(array && i < array.length ? i32(array[i]) : 0);
    Object.defineProperty(this, '_v', {value: [x, y, comp].concat(px), writable: true});
  };
  var SFImage = G.SFImage;
  SFImage.prototype._t = T.SFImage;
  ['x', 'y', 'comp'].forEach(function (n, i) {
    Object.defineProperty(SFImage.prototype, n, {get: function () { return this._v[i]; },
                                                set: function () { refuse('SFImage ' + n + ' is read-only'); }});
  });
  Object.defineProperty(SFImage.prototype, 'array', {get: function () { return mkMF(MFInt32, this._v.slice(3)); },
                                                     set: function () { refuse('SFImage array is read-only'); }});
  SFImage.prototype.toString = function () {
    var v = this._v;
    return v.slice(0, 3).join(' ') + v.slice(3).map(function (p) { return ' 0x' + (p >>> 0).toString(16).toUpperCase(); }).join('');
  };

  // Lists: a proxy over an element array, so f[i] = v and f.length = n change it in place.
  function list(name, type, elem, make, show) {
    var C = function () {
      var a = [];
      for (var i = 0; i < arguments.length; i++) a.push(elem(arguments[i]));
      return wrap(C, a);
    };
    C.prototype._t = type;
    C.prototype._e = elem;
    C.prototype._d = make;
    C.prototype.toString = function () { return '[' + this._a.map(show).join(', ') + ']'; };
    G[name] = C;
    return C;
  }
  function wrap(C, a) {
    var t = Object.create(C.prototype);
    Object.defineProperty(t, '_a', {value: a, writable: true});
    Object.defineProperty(t, '_o', {value: null, writable: true});
    return new Proxy(t, {
      get: function (o, k) {
        var i = position(k);
        if (i >= 0) {
          if (i >= o._a.length) return undefined;
          var e = o._a[i];
          if (e !== null && typeof e === 'object' && !(e instanceof SFNode)) {
            // A copy, so f[i].y = 4 can work: its writes reach the element it was read from
            // while that element still holds the place (JavaScript cannot tell this read from
            // c = f[i]).
            var c = mkp(Object.getPrototypeOf(e), e._v.slice());
            c._o = function (x) { if (o._a[i] === e) { e._v = x._v.slice(); if (o._o) o._o(); } };
            return c;
          }
          return e;
        }
        if (k === 'length') return o._a.length;
        return o[k];
      },
      set: function (o, k, v) {
        var i = position(k);
        if (i >= 0) {
          if (i > 100000000) throw new RangeError('index out of range');
          v = o._e(v);
          while (o._a.length < i) o._a.push(o._d());
          o._a[i] = v;
        } else if (k === 'length') {
          var n = i32(v);
          if (n < 0 || n > 100000000) throw new RangeError('length out of range');
          if (n < o._a.length) o._a.length = n; else while (o._a.length < n) o._a.push(o._d());
        } else {
          o[k] = v;
          return true;
        }
        if (o._o) o._o();
        return true;
      }
    });
  }
  function copyOf(C) { return function (v) { check(C, v, C.name || 'list'); return mkp(Object.getPrototypeOf(v), v._v.slice()); }; }
  function zero(C, n) { return function () { var z = []; for (var i = 0; i < n; i++) z.push(C === SFRotation && i === 2 ? 1 : 0); return mk(C, z); }; }
  function quoted(s) { return '"' + String(s).replace(/["\\]/g, '\\$&') + '"'; }
  var MFFloat = list('MFFloat', T.MFFloat, f32, function () { return 0; }, fmt);
  var MFInt32 = list('MFInt32', T.MFInt32, i32, function () { return 0; }, String);
  var MFTime = list('MFTime', T.MFTime, num, function () { return 0; }, tfmt);
  var MFString = list('MFString', T.MFString, String, function () { return ''; }, quoted);
  var MFVec2f = list('MFVec2f', T.MFVec2f, copyOf(SFVec2f), zero(SFVec2f, 2), String);
  var MFVec3f = list('MFVec3f', T.MFVec3f, copyOf(SFVec3f), zero(SFVec3f, 3), String);
  var MFColor = list('MFColor', T.MFColor, copyOf(SFColor), zero(SFColor, 3), String);
  var MFRotation = list('MFRotation', T.MFRotation, copyOf(SFRotation), zero(SFRotation, 4), String);
  var MFNode = list('MFNode', T.MFNode, function (v) { return v === null ? null : check(SFNode, v, 'MFNode'); },
                    function () { return null; }, function (n) { return n === null ? 'NULL' : n.toString(); });
  function mkMF(C, a) { return wrap(C, a); }
  var MF = {};
  MF[T.MFFloat] = MFFloat; MF[T.MFInt32] = MFInt32; MF[T.MFTime] = MFTime; MF[T.MFString] = MFString;
  MF[T.MFVec2f] = MFVec2f; MF[T.MFVec3f] = MFVec3f; MF[T.MFColor] = MFColor; MF[T.MFRotation] = MFRotation;
  MF[T.MFNode] = MFNode;
  var SF = {};
  SF[T.SFVec2f] = SFVec2f; SF[T.SFVec3f] = SFVec3f; SF[T.SFColor] = SFColor; SF[T.SFRotation] = SFRotation;

  // Nodes: one object per node, whose properties read and send through the engine.
  var nodes = {}, targets = {};
  function SFNode(text) {
    if (!(this instanceof SFNode)) refuse('SFNode must be called with new');
    var made = N.createFromString(String(text));
    if (made.length !== 1) throw new Error('SFNode text must describe exactly one node');
    return made[0];
  }
  G.SFNode = SFNode;
  SFNode.prototype.toString = function () { return N.nodeText(this._h); };
  function node(h) {
    var key = N.nodeKey(h);
    var known = nodes[key];
    if (known) return known;
    N.hold(h);
    var t = Object.create(SFNode.prototype);
    // Cleared when the script lets go of the node (a reference loop was cut).
    Object.defineProperty(t, '_h', {value: h, writable: true});
    var p = new Proxy(t, {
      get: function (o, k) {
        if (typeof k !== 'string' || k === 'toString' || k === '_h' || k === 'constructor' || k === 'valueOf') return o[k];
        var f = N.nodeField(o._h, k);
        return f === undefined ? o[k] : f[0];
      },
      set: function (o, k, v) {
        N.nodeSet(o._h, String(k), v);
        return true;
      }
    });
    nodes[key] = p;
    targets[key] = t;
    return p;
  }
  function forget(h) {
    var key = N.nodeKey(h);
    if (targets[key]) targets[key]._h = null;
    delete nodes[key];
    delete targets[key];
  }

  // VrmlMatrix: 4x4, row-major, row vectors on the left as in VRML.
  function VrmlMatrix() {
    if (!(this instanceof VrmlMatrix)) refuse('VrmlMatrix must be called with new');
    var m = [];
    for (var i = 0; i < 16; i++) m.push(arguments.length === 16 ? num(arguments[i]) : (i % 5 === 0 ? 1 : 0));
    return matrix(m);
  }
  G.VrmlMatrix = VrmlMatrix;
  function matrix(m) {
    var t = Object.create(VrmlMatrix.prototype);
    Object.defineProperty(t, '_m', {value: m, writable: true});
    return new Proxy(t, {
      get: function (o, k) {
        var r = position(k);
        if (r >= 0 && r < 4) {
          return new Proxy([], {
            get: function (x, j) { j = position(j); return j >= 0 && j < 4 ? o._m[r * 4 + j] : undefined; },
            set: function (x, j, v) { j = position(j); if (j >= 0 && j < 4) o._m[r * 4 + j] = num(v); return true; }
          });
        }
        return o[k];
      }
    });
  }
  // The arithmetic is the engine's (single precision, as the scene's own transforms).
  var MP = VrmlMatrix.prototype;
  function parts(v, C, what) { return v ? check(C, v, what)._v : null; }
  MP.setTransform = function (t, r, s, so, c) {
    this._m = N.matrixSet(parts(t, SFVec3f, 'setTransform'), parts(r, SFRotation, 'setTransform'),
                          parts(s, SFVec3f, 'setTransform'), parts(so, SFRotation, 'setTransform'),
                          parts(c, SFVec3f, 'setTransform'));
  };
  MP.getTransform = function (t, r, s) {
    var g = N.matrixGet(this._m);
    if (t) t._v = g[0];
    if (r) r._v = g[1];
    if (s) s._v = g[2];
  };
  MP.transpose = function () { return matrix(N.matrixTranspose(this._m)); };
  MP.inverse = function () { return matrix(N.matrixInverse(this._m)); };
  MP.multLeft = function (o) { check(VrmlMatrix, o, 'multLeft'); return matrix(N.matrixMultiply(o._m, this._m)); };
  MP.multRight = function (o) { check(VrmlMatrix, o, 'multRight'); return matrix(N.matrixMultiply(this._m, o._m)); };
  MP.multVecMatrix = function (v) { check(SFVec3f, v, 'multVecMatrix'); return vec(SFVec3f, N.matrixVec(this._m, v._v, false)); };
  MP.multMatrixVec = function (v) { check(SFVec3f, v, 'multMatrixVec'); return vec(SFVec3f, N.matrixVec(this._m, v._v, true)); };
  MP.toString = function () {
    var m = this._m, rows = [];
    for (var i = 0; i < 4; i++) rows.push(m.slice(i * 4, i * 4 + 4).map(fmt).join(' '));
    return rows.join('\n');
  };

  // A value of type, as a script may assign it: converted, or refused.
  function coerce(type, v) {
    switch (type) {
      case T.SFBool: return typeof v === 'string' ? v.length > 0 : Boolean(v);
      case T.SFFloat: return f32(v);
      case T.SFInt32: return i32(v);
      case T.SFTime: v = num(v); return v === v ? v : 0;
      case T.SFString: return String(v);
      case T.SFNode: if (v !== null && !(v instanceof SFNode)) refuse('SFNode value expected'); return v;
      case T.SFImage: check(SFImage, v, 'SFImage field'); return mk(SFImage, v._v.slice());
    }
    if (SF[type]) { check(SF[type], v, 'field of type ' + SF[type].name); return mk(SF[type], v._v.slice()); }
    var C = MF[type];
    if (C) {
      var src;
      if (v instanceof C) src = v._a;
      else if (Array.isArray(v)) src = v;
      else if (C === MFNode ? (v === null || v instanceof SFNode) : (typeof v !== 'object' || (SF[type - 11] && v instanceof SF[type - 11]))) src = [v];
      else refuse('field of type ' + C.name + ' expects one');
      return src.map(function (e) { return C.prototype._e(e); });
    }
    refuse('unsupported field type');
  }
  // A script's own value to the engine's plain form.
  function out(type, v) {
    if (type === T.SFNode) return v === null ? null : v._h;
    if (type === T.SFImage || SF[type]) return v._v;
    if (MF[type]) {
      var a = v._a || v;
      if (type === T.MFNode) return a.map(function (n) { return n === null ? null : n._h; });
      if (SF[type - 11]) return a.map(function (e) { return e._v; });
      return a;
    }
    return v;
  }
  // The engine's plain form to a value (a new object).
  function inn(type, p) {
    if (type === T.SFNode) return p === null ? null : node(p);
    if (type === T.SFImage) return mk(SFImage, p);
    if (SF[type]) return mk(SF[type], p);
    var C = MF[type];
    if (C) {
      if (type === T.MFNode) return wrap(C, p.map(function (h) { return h === null ? null : node(h); }));
      if (SF[type - 11]) return wrap(C, p.map(function (e) { return mk(SF[type - 11], e); }));
      return wrap(C, p);
    }
    return p;
  }

  // The script's fields and eventOuts: SF values are copied in and out; lists are kept
  // and change in place.
  var S = [];
  function defField(idx, name, type, p, sends) {
    var isList = MF[type] !== undefined;
    if (isList) {
      S[idx] = inn(type, p);
      S[idx]._o = sends ? function () { N.mark(idx); } : null;
    } else {
      S[idx] = coerce(type, inn(type, p));
    }
    Object.defineProperty(G, name, {
      configurable: false, enumerable: true,
      get: function () {
        var v = S[idx];
        if (isList || type === T.SFNode || v === null || typeof v !== 'object') return v;
        return mkp(Object.getPrototypeOf(v), v._v.slice());
      },
      set: function (v) {
        v = coerce(type, v);
        if (isList) S[idx]._a = v; else S[idx] = v;
        if (sends) N.mark(idx);
      }
    });
  }
  G.TRUE = true;
  G.FALSE = false;
  G.print = function () { N.print(Array.prototype.map.call(arguments, String).join(' ')); };
  G.Browser = {
    getName: function () { return N.browser(0); },
    getVersion: function () { return N.browser(1); },
    getCurrentSpeed: function () { return N.browser(2); },
    getCurrentFrameRate: function () { return N.browser(3); },
    getWorldURL: function () { return N.browser(4); },
    replaceWorld: function (nodes) { N.replaceWorld(out(T.MFNode, coerce(T.MFNode, nodes))); },
    createVrmlFromString: function (text) { return wrap(MFNode, N.createFromString(String(text))); },
    createVrmlFromURL: function (url, n, event) {
      check(SFNode, n, 'createVrmlFromURL');
      N.createFromURL(coerce(T.MFString, url), n._h, String(event));
    },
    addRoute: function (a, e, b, i) { check(SFNode, a, 'addRoute'); check(SFNode, b, 'addRoute'); N.route(1, a._h, String(e), b._h, String(i)); },
    deleteRoute: function (a, e, b, i) { check(SFNode, a, 'deleteRoute'); check(SFNode, b, 'deleteRoute'); N.route(0, a._h, String(e), b._h, String(i)); },
    loadURL: function (url, parameter) {
      N.loadURL(coerce(T.MFString, url), parameter === undefined ? [] : coerce(T.MFString, parameter));
    },
    setDescription: function (text) { N.setDescription(String(text)); },
    print: function () { G.print.apply(null, arguments); }
  };
  return {defField: defField, coerce: coerce, out: out, inn: inn, node: node, forget: forget,
          value: function (idx, type) { return out(type, S[idx]); },
          coerceOut: function (type, v) { return out(type, coerce(type, v)); }};
})
