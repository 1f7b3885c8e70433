// Skinned battle models: a hierarchy of rigid bones posed from key frames,
// the motion table built from a motion's steps (runs, blends, jump, end),
// stepped by battle frames, and every visible bone's mesh drawn at its
// matrix into the control record's layers. All arithmetic is fixed point on
// the geometry unit.
#include <cstring>

#include "battle/battle_mode/interp.h"
#include "battle/battle_mode/model.h"
#include "engine/heap.h"
#include "inline_gte.h"
#include "pc/libgs.h"
#include "pc/tim_loader.h"
#include "shared/le_bytes.h"

// 4096 is 1.0 in the matrices' fixed point.
const MATRIX IDENTITY_MATRIX = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

namespace {

// A bone record is three 32-bit words: parent, mesh entry and key entry. Keys and steps are four
// 16-bit values each, and the channels are position, rotation and scale, in that order.
enum { HEADER_WORDS = 2, BONE_RECORD = 12, KEY_BYTES = 8, STEP_BYTES = 8, CHANNELS = 3 };

struct Key {
    SVECTOR v;
    int32_t frame;
};

// The fourth 16-bit value is the frame at which the vector applies.
Key keyAt(const uint8_t* p) {
    int16_t w[4];
    memcpy(w, p, sizeof w);
    return Key{SVECTOR{w[0], w[1], w[2], 0}, w[3]};
}

// stepAt copies the file's eight bytes straight into this, so the order and size of the fields are
// fixed. A non-zero `flag` makes a run of frames, zero makes a blend, and a `count` of 0 closes
// the motion.
struct Step {
    int16_t first, count, frame, flag;
};

Step stepAt(const uint8_t* p) {
    Step s;
    memcpy(&s, p, sizeof s);
    return s;
}

// The keys of a bone's channel: they end where the entry ends or where the
// frames stop rising.
ModelBytes channelKeys(const ModelBone& bone, int32_t channel) {
    return modelSubEntry(modelEntry((uint32_t)bone.keyFile), channel);
}

SVECTOR* channelOf(ModelBone& b, int32_t channel) { return channel == 0 ? &b.pos : channel == 1 ? &b.rot : &b.scale; }
SVECTOR* prevOf(ModelBone& b, int32_t channel) {
    return channel == 0 ? &b.prevPos : channel == 1 ? &b.prevRot : &b.prevScale;
}

// Index of the first key at or after frame f (the last key when none is),
// and the count of keys; false when the channel has no key.
bool findKey(ModelBytes keys, int32_t f, size_t* at, size_t* count) {
    const size_t n = keys.data ? keys.size / KEY_BYTES : 0;
    if (n == 0) return false;
    size_t i = 0;
    // With frames 0, 10, 20, 0 and f = 30, the search stops at the key for 20, because the fall
    // back to 0 marks the end of the list. For f = 15 it also stops at 20, the first key not
    // before it.
    while (i + 1 < n) {
        const int32_t frame = keyAt(keys.data + i * KEY_BYTES).frame;
        if (frame >= f) break;
        const int32_t next = keyAt(keys.data + (i + 1) * KEY_BYTES).frame;
        if (next < frame) break;  // the list ended: hold the last key
        i++;
    }
    *at = i;
    *count = n;
    return true;
}

// Bone 0 is the root: it has no keys or mesh and takes its place from the control record.
bool boneInRange(const Model* m, int32_t bone) { return m->bones && bone >= 1 && bone < m->boneCount; }

void drawBones(Model* m, Task** children) {
    const ModelControl* c = m->control;
    for (const ModelLayer& layer : c->layers) {
        if (!layer.enabled) continue;
        for (int32_t k = 1; k < m->boneCount; k++) {
            // Child 0 is the face, so the mesh of bone k is child k + 1.
            Mesh* mesh = (Mesh*)children[k + 1];
            if (!mesh || !m->bones[k].visible) continue;
            if (layer.wireframe)
                mesh->drawWireframe(mesh, layer.layerId, &m->bones[k].world);
            else
                mesh->draw(mesh, layer.layerId, &m->bones[k].world);
        }
    }
}

}  // namespace

void FIGHTSTG_placeBones(Model* m) {
    // Going up by index puts each parent's world matrix in place before its children need it;
    // FIGHTSTG_createModel makes sure that parents come first.
    for (int32_t k = 0; k < m->boneCount; k++) {
        ModelBone& b = m->bones[k];
        b.visible = ((int32_t)b.scale.vx | (int32_t)b.scale.vy | (int32_t)b.scale.vz) > MODEL_SCALE_SHOWN;
        // A hidden bone keeps the world matrix it had when last shown, and a visible child still
        // builds on that.
        if (!b.visible) continue;
        __wrap_RotMatrixZYX_gte(&b.rot, &b.local);
        const VECTOR scale = {b.scale.vx, b.scale.vy, b.scale.vz, 0};
        // The scale goes into the local matrix before the parent's is applied, so children inherit
        // it through `world`.
        __wrap_ScaleMatrix(&b.local, &scale);
        b.local.t[0] = b.pos.vx;
        b.local.t[1] = b.pos.vy;
        b.local.t[2] = b.pos.vz;
        const MATRIX* p = b.parentMatrix;
        SetRotMatrix(p);
        for (int col = 0; col < 3; col++) {
            gte_ldir(b.local.m[0][col], b.local.m[1][col], b.local.m[2][col]);
            gte_rtir();
            b.world.m[0][col] = (int16_t)MFC2(GTE_IR1);
            b.world.m[1][col] = (int16_t)MFC2(GTE_IR2);
            b.world.m[2][col] = (int16_t)MFC2(GTE_IR3);
        }
        SetTransMatrix(p);
        // The parent's rotation is still loaded, so this turns the bone's position by it and adds
        // the parent's translation. The bone's own scale does not affect its position.
        gte_ldv0(&b.pos);
        gte_rtv0tr();
        b.world.t[0] = (int32_t)MFC2(GTE_MAC1);
        b.world.t[1] = (int32_t)MFC2(GTE_MAC2);
        b.world.t[2] = (int32_t)MFC2(GTE_MAC3);
    }
}

namespace {

// The loader stays bound after the upload, so it outlives the call.
TimLoader modelLoader;

// This work waits for the first update because it reads the control record, which
// FIGHTSTG_addFighterModel fills only after creating the model.
void firstUpdate(Model* m, Task** children) {
    if (m->texFile) {
        TimLoader& loader = modelLoader;
        initTimLoader(&loader);
        loader.setImagePos(m->texPos.x, m->texPos.y);
        const ModelBytes tex = modelEntry((uint32_t)m->texFile);
        if (tex.data) loader.loadArchive(tex.data);
    }
    for (int32_t k = 1; k < m->boneCount; k++) {
        ModelBone& b = m->bones[k];
        // These pointers lead into the bone array itself, so the array must stay where it is while
        // the model lives.
        b.parentMatrix = &m->bones[b.parent].world;
        children[k + 1] = (Task*)FIGHTSTG_createMesh(modelEntry((uint32_t)b.file), m->texPos);
    }
    children[0] = (Task*)FIGHTSTG_createFace(m, m->control->fighter);
    m->motion = 1;
    // The first frame of each idle motion is noted before setMotion runs, because a blend whose
    // target is -1 heads for one of them.
    if (m->hasIdle) {
        const ModelBytes motions = modelEntry((uint32_t)m->motionFile);
        for (int32_t i = 0; i < 2; i++) {
            const ModelBytes steps = modelSubEntry(motions, i);
            m->idleFrames[i] = steps.size >= STEP_BYTES ? stepAt(steps.data).frame : 0;
        }
    }
    const int32_t idle = m->control->idleMotion ? 2 : 1;
    // The restart flag is needed: `m->motion` is already 1, and without it a request for motion 1
    // would be ignored and no table built.
    m->setMotion(m, idle, 1);
    m->control->motion = idle;
    m->task.setState(&m->task, TASK_RUNNING);
}

}  // namespace

Model* FIGHTSTG_createModel(int32_t file, int32_t motionFile, Vec2 texPos, ModelControl* control, int32_t hasIdle) {
    const ModelBytes header = modelEntry((uint32_t)file);
    int32_t n = header.size >= HEADER_WORDS * 4 ? leS32(header.data + 4) : 0;
    // The header is two words, texture and bone count, with the bone records behind them: 128
    // bytes leave room for (128 - 8) / 12 = 10 bones.
    const int64_t room = header.size >= HEADER_WORDS * 4 ? (int64_t)(header.size - HEADER_WORDS * 4) / BONE_RECORD : 0;
    if (!header.data || n < 0 || n > room || n >= MODEL_BONES_MAX) {
        modelFault(FAULT_MODEL_HEADER, "a model header is missing or names more bones than it holds");
        n = n < 0 ? 0 : (int32_t)(n > room ? room : n);
        if (n >= MODEL_BONES_MAX) n = MODEL_BONES_MAX - 1;
    }
    // Bones run from 0 to n and meshes sit one place above their bone, so n = 10 needs 12
    // children, the last at index 11.
    Model* m = (Model*)createTaskWithId(FIGHTSTG_updateModel, sizeof(Model), (n + 2) * (int32_t)sizeof(Task*),
                                        MODEL_TASK_ID);
    if (!m) return nullptr;
    m->bones = (ModelBone*)HEAP.allocZeroed((n + 1) * (int32_t)sizeof(ModelBone), HEAP_TAG_MODE);
    // With n at -1 the bone count becomes 0, which keeps the bone loops empty. The task is still
    // returned with its function pointers set.
    if (!m->bones) n = -1;
    m->control = control;
    m->hasIdle = hasIdle;
    m->texPos = texPos;
    m->motionFile = motionFile;
    m->boneCount = n + 1;
    m->setMotion = FIGHTSTG_setMotion;
    m->isMotionDone = FIGHTSTG_isMotionDone;
    m->setColor = FIGHTSTG_setModelColor;
    m->setBoneNoBoundsCheck = FIGHTSTG_setBoneNoBoundsCheck;
    if (n < 0) return m;
    // The header gives only the low 16 bits of an entry's number; the upper half comes from the
    // model's own file. In file 0x00120003, entry 5 is 0x00120005.
    const uint32_t fileBits = (uint32_t)file & 0xFFFF0000u;
    const int32_t tex = header.data ? leS32(header.data) : 0;
    m->texFile = tex ? (int32_t)(fileBits | ((uint32_t)tex & 0xFFFF)) : 0;
    ModelBone& root = m->bones[0];
    root.parentMatrix = &IDENTITY_MATRIX;
    root.scale = SVECTOR{4096, 4096, 4096, 0};
    for (int32_t k = 1; k <= n; k++) {
        const uint8_t* rec = header.data + HEADER_WORDS * 4 + (size_t)(k - 1) * BONE_RECORD;
        ModelBone& b = m->bones[k];
        b.parent = leS32(rec);
        // A parent must have a lower index than its child, since FIGHTSTG_placeBones works through
        // the bones in a single pass.
        if (b.parent < 0 || b.parent >= k) {
            modelFault(FAULT_MODEL_PARENT, "a bone's parent is not an earlier bone; the root stands in");
            b.parent = 0;
        }
        b.file = (int32_t)(fileBits | ((uint32_t)leS32(rec + 4) & 0xFFFF));
        b.keyFile = (int32_t)(fileBits | ((uint32_t)leS32(rec + 8) & 0xFFFF));
        // The identity stands here until firstUpdate points the bone at its real parent.
        b.parentMatrix = &IDENTITY_MATRIX;
    }
    return m;
}

Model* FIGHTSTG_createIdlingModel(int32_t file, int32_t motionFile, Vec2 texPos, ModelControl* control) {
    return FIGHTSTG_createModel(file, motionFile, texPos, control, 1);
}

Model* FIGHTSTG_createPlainModel(int32_t file, int32_t motionFile, Vec2 texPos, ModelControl* control) {
    return FIGHTSTG_createModel(file, motionFile, texPos, control, 0);
}

// Expands a motion's steps into a table with one entry for each battle frame, held in three
// parallel arrays. An entry is either a plain frame number or, with the top bit set, a blend
// weight with its target and source. FIGHTSTG_stepMotion plays the table.
void FIGHTSTG_setMotion(Model* m, int32_t motion, int32_t restart) {
    if (restart != 1 && motion == m->motion) return;
    m->motion = motion;
    m->keyframe = 1;
    m->motionDone = 0;
    m->toIdle = 0;
    int32_t count = 0;
    // Motions are numbered from 1, the sub-entries from 0.
    const ModelBytes steps = modelSubEntry(modelEntry((uint32_t)m->motionFile), motion - 1);
    const size_t n = steps.data ? steps.size / STEP_BYTES : 0;
    bool ended = false;
    for (size_t i = 0; i < n && !ended; i++) {
        const Step s = stepAt(steps.data + i * STEP_BYTES);
        if (s.first == MODEL_STEP_STOP) {
            ended = true;
            break;
        }
        // The closing step puts its frame value in as it stands. When that is the jump marker,
        // `flag` is the table index to go on from.
        if (s.count == 0) {
            if (count < MODEL_TABLE_MAX) {
                m->keyframes[count] = (uint16_t)s.frame;
                m->blendTargets[count] = (uint16_t)s.flag;
                m->blendSources[count] = MODEL_NO_SOURCE;
                count++;
            }
            ended = true;
            break;
        }
        if (s.count < 0) {
            modelFault(FAULT_MODEL_MOTION, "a motion step has a count below 0; it is skipped");
            continue;
        }
        if (s.flag != 0) {
            // A run lists its frames one by one: frame 20 with count 3 gives 20, 21, 22.
            for (int32_t f = 0; f < s.count && count < MODEL_TABLE_MAX; f++, count++) {
                m->keyframes[count] = (uint16_t)(s.frame + f);
                m->blendTargets[count] = 0;
                m->blendSources[count] = MODEL_NO_SOURCE;
            }
        } else {
            int32_t target = i + 1 < n ? stepAt(steps.data + (i + 1) * STEP_BYTES).frame : 0;
            // A target of -1 means the current idle motion. `toIdle` then makes
            // FIGHTSTG_stepMotion switch to that motion once this one is done.
            if (target == -1) {
                target = m->idleFrames[m->control && m->control->idleMotion ? 1 : 0];
                m->toIdle = 1;
            }
            // If `first` is set, the blend starts from the frame in the previous step's flag;
            // otherwise it starts from whatever pose the bones have.
            const uint16_t source =
                s.first != 0 && i > 0 ? (uint16_t)stepAt(steps.data + (i - 1) * STEP_BYTES).flag : (uint16_t)MODEL_NO_SOURCE;
            for (int32_t w = 1; w <= s.count && count < MODEL_TABLE_MAX; w++, count++) {
                // The weights leave out both ends: a count of 3 gives 1024, 2048 and 3072 of 4096,
                // stored as 0x8400, 0x8800 and 0x8C00.
                m->keyframes[count] = (uint16_t)(0x8000 | (w * 4096 / (s.count + 1)));
                m->blendTargets[count] = (uint16_t)target;
                m->blendSources[count] = source;
            }
        }
        if (count >= MODEL_TABLE_MAX) modelFault(FAULT_MODEL_TABLE, "a motion expands past 1600 table entries; it is cut");
    }
    if (!ended) modelFault(FAULT_MODEL_MOTION, "a motion is missing or has no closing step");
    m->keyframeCount = count;
    m->keyframe = 1;
}

int32_t FIGHTSTG_isMotionDone(Model* m) { return m->motionDone; }

void FIGHTSTG_setModelColor(Model* m, int32_t mode, const CVECTOR* color) {
    Task** children = m->task.children;
    for (const ModelLayer& layer : m->control->layers) {
        if (!layer.enabled || !children) continue;
        for (int32_t k = 1; k < m->boneCount; k++) {
            Mesh* mesh = (Mesh*)children[k + 1];
            if (!mesh) continue;
            // The mesh reads mode and colour when its stream is walked. A null colour changes the
            // mode alone and leaves the earlier colour in place.
            mesh->colorMode = mode;
            if (color) mesh->color = *color;
        }
    }
}

void FIGHTSTG_setBoneNoBoundsCheck(Model* m, int32_t bone, int32_t value) {
    const ModelControl* c = m->control;
    // The setting is ignored while both layers are off, and for the root, which has no mesh.
    if (!(c->layers[0].enabled || c->layers[1].enabled) || bone == 0) return;
    if (!boneInRange(m, bone) || !m->task.children) return;
    if (Mesh* mesh = (Mesh*)m->task.children[bone + 1]) mesh->noBoundsCheck = value;
}

void FIGHTSTG_poseBone(Model* m, int32_t bone, int32_t frame) {
    if (!boneInRange(m, bone)) return;
    ModelBone& b = m->bones[bone];
    for (int32_t ch = 0; ch < CHANNELS; ch++) {
        const ModelBytes keys = channelKeys(b, ch);
        size_t at = 0, count = 0;
        if (!findKey(keys, frame, &at, &count)) {
            modelFault(FAULT_MODEL_KEYS, "a bone has no keys for a channel");
            continue;
        }
        const Key k = keyAt(keys.data + at * KEY_BYTES);
        // An exact key is taken as it is. So is the nearest end of the list when the frame lies
        // outside it, and that case is reported.
        if (k.frame <= frame || at == 0) {
            if (k.frame != frame) modelFault(FAULT_MODEL_KEYS, "a motion asks for a frame outside a bone's keys");
            *channelOf(b, ch) = k.v;
            continue;
        }
        const Key a = keyAt(keys.data + (at - 1) * KEY_BYTES);
        // The earlier key lies before the frame and this one after it, so the divisor is above 0.
        // Frame 15 between keys at 10 and 20 gives 5 x 4096 / 10 = 2048, halfway.
        const int32_t t = ((frame - a.frame) << 12) / (k.frame - a.frame);
        FIGHTSTG_lerpVector(&a.v, &k.v, t, channelOf(b, ch));
    }
}

void FIGHTSTG_blendBone(Model* m, int32_t bone) {
    if (!boneInRange(m, bone)) return;
    ModelBone& b = m->bones[bone];
    for (int32_t ch = 0; ch < CHANNELS; ch++) {
        const ModelBytes keys = channelKeys(b, ch);
        size_t at = 0, count = 0;
        if (!findKey(keys, m->frame, &at, &count)) {
            modelFault(FAULT_MODEL_KEYS, "a bone has no keys for a channel");
            continue;
        }
        // A blend aims at the first key at or after the target frame, without interpolating
        // between keys.
        const SVECTOR target = keyAt(keys.data + at * KEY_BYTES).v;
        const SVECTOR& from = *prevOf(b, ch);
        // When either scale has a zero component, the bone takes the target scale at once instead
        // of growing or shrinking through the blend.
        if (ch == 2 && (!from.vx || !from.vy || !from.vz || !target.vx || !target.vy || !target.vz)) {
            b.scale = target;
            continue;
        }
        FIGHTSTG_lerpVector(&from, &target, m->blend, channelOf(b, ch));
    }
}

// Blend weights are measured from where the blend began, so the starting pose is kept apart from
// the one being overwritten each frame.
void FIGHTSTG_saveBlendPose(Model* m) {
    for (int32_t k = 0; k < m->boneCount; k++) {
        ModelBone& b = m->bones[k];
        b.prevPos = b.pos;
        b.prevRot = b.rot;
        b.prevScale = b.scale;
    }
}

// Applies the table entry at the current place, then moves on by the battle frames passed and acts
// on a jump or end marker found there.
void FIGHTSTG_stepMotion(Model* m) {
    if (m->motionDone) {
        m->blendTarget = 0;
        m->blending = 0;
        // idleMotion is 0 or 1 and the idle motions are 1 and 2, hence the added 1.
        if (m->hasIdle && m->toIdle) {
            m->control->motion = m->control->idleMotion + 1;
            m->setMotion(m, m->control->motion, 0);
        }
        return;
    }
    const int32_t last = m->keyframeCount - 1;
    const uint16_t e = m->keyframe <= last ? m->keyframes[m->keyframe] : (uint16_t)MODEL_ENTRY_END;
    if (e != MODEL_ENTRY_JUMP && e != MODEL_ENTRY_END) {
        if (e & 0x8000) {
            const uint16_t target = m->blendTargets[m->keyframe];
            // A changed target marks the start of a new blend, so the starting pose is saved once
            // and not at each weight. Plain entries reset the target to 0, so a later blend to the
            // same frame starts afresh.
            if (target != m->blendTarget) {
                m->blendTarget = target;
                const uint16_t source = m->blendSources[m->keyframe];
                if (source != MODEL_NO_SOURCE)
                    for (int32_t k = 1; k < m->boneCount; k++) FIGHTSTG_poseBone(m, k, source);
                FIGHTSTG_saveBlendPose(m);
            }
            m->frame = target;
            m->blend = e & 0x7FFF;
            m->blending = 1;
        } else {
            m->blendTarget = 0;
            m->frame = e;
            m->blending = 0;
        }
    }
    m->keyframe += FIGHTSTG_battle.frames;
    // A step of several frames may pass over entries, and stopping at the last keeps the closing
    // marker from being missed: from 39 with 3 frames and last 40, the place is 40, not 42.
    if (m->keyframe > last) m->keyframe = last;
    // This happens with an empty table, where `last` is -1; the motion then counts as done at
    // once.
    if (m->keyframe < 0) {
        m->keyframe = 0;
        m->motionDone = 1;
        m->control->motionDone = 1;
        return;
    }
    const uint16_t next = m->keyframes[m->keyframe];
    if (next == MODEL_ENTRY_JUMP) {
        int32_t target = m->blendTargets[m->keyframe];
        if (target > last) {
            modelFault(FAULT_MODEL_TABLE, "a motion jumps past its table");
            target = last;
        }
        // Only the place changes here; the entry jumped to is applied at the next update.
        m->keyframe = target;
    } else if (next == MODEL_ENTRY_END) {
        m->motionDone = 1;
        m->control->motionDone = 1;
    }
}

void FIGHTSTG_poseBones(Model* m, Task**) {
    m->move.xy = 0;
    m->move.v = SVECTOR{0, 0, 0, 0};
    // The root is left out, as FIGHTSTG_updateModel sets it from the control record.
    for (int32_t k = 1; k < m->boneCount; k++) {
        if (m->blending)
            FIGHTSTG_blendBone(m, k);
        else
            FIGHTSTG_poseBone(m, k, m->frame);
    }
}

void FIGHTSTG_updateModel(Task* task, Task** children) {
    Model* m = (Model*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (m->bones) firstUpdate(m, children);
            return;
        case TASK_RUNNING: {
            ModelControl* c = m->control;
            // The control record is how other code steers the model: a new motion number starts
            // that motion, and `restart` replays the current one.
            if (c->restart || c->motion != m->motion) {
                c->restart = 0;
                m->setMotion(m, c->motion, 1);
                // Asking for an idle motion directly also makes it the one that later motions
                // return to.
                if (c->motion == 1) c->idleMotion = 0;
                if (c->motion == 2) c->idleMotion = 1;
            }
            if (!m->bones) return;
            // The order is fixed: the step picks frame and blend, the pose fills the bones'
            // channels, the root takes the control record's place, and only then can the world
            // matrices be built and drawn.
            FIGHTSTG_stepMotion(m);
            FIGHTSTG_poseBones(m, children);
            ModelBone& root = m->bones[0];
            root.pos = SVECTOR{c->pos.x, c->pos.y, c->pos.z, 0};
            root.rot = SVECTOR{c->rot.x, c->rot.y, c->rot.z, 0};
            FIGHTSTG_placeBones(m);
            drawBones(m, children);
            return;
        }
        case TASK_DESTROY:
            HEAP.free(m->bones);
            // A null array and a count of 0 make boneInRange and the bone loops turn away any
            // later call.
            m->bones = nullptr;
            m->boneCount = 0;
            return;
        default:
            return;
    }
}
